// SPDX-License-Identifier: GPL-3.0-or-later
import { describe, expect, it } from 'vitest'
import { clearLabel, setLabel, setRating, toggleReject } from './culling.js'

const frame = (url, rating = 0, label = '') => ({ url, name: url, rating, label, hasCompanion: false })
const saves = (list) => list.map(({ kind, image, value }) => [kind, image.url, value])
const marks = (list) => list.map((f) => [f.rating, f.label])

describe('toggleReject', () => {
  it('rejects and unlabels, then restores rating and label', () => {
    const a = frame('a', 3, 'Red')
    expect(saves(toggleReject([a]))).toEqual([
      ['rating', 'a', -1],
      ['label', 'a', ''],
    ])
    expect(marks([a])).toEqual([[-1, '']])
    expect(saves(toggleReject([a]))).toEqual([
      ['rating', 'a', 3],
      ['label', 'a', 'Red'],
    ])
    expect(a).toEqual(frame('a', 3, 'Red'))
  })

  it('rejects a mixed selection; the rejected one keeps what it remembers', () => {
    const a = frame('a', 2, 'Blue')
    const b = frame('b', 4)
    toggleReject([a])
    toggleReject([a, b])
    expect(marks([a, b])).toEqual([
      [-1, ''],
      [-1, ''],
    ])
    toggleReject([a, b])
    expect(marks([a, b])).toEqual([
      [2, 'Blue'],
      [4, ''],
    ])
  })

  it.each([
    ['no remembered state', {}, [0, 'Green']],
    ['a label set while rejected', { ratingBeforeReject: 5 }, [5, 'Green']],
    ['a remembered label', { ratingBeforeReject: 1, labelBeforeReject: 'Red' }, [1, 'Red']],
  ])('restores a frame with %s', (_, remembered, want) => {
    const f = { ...frame('f', -1, 'Green'), ...remembered }
    toggleReject([f])
    expect(marks([f])).toEqual([want])
    expect('ratingBeforeReject' in f || 'labelBeforeReject' in f).toBe(false)
  })

  it('does not bring back a label from an earlier rejection', () => {
    const f = frame('f', 3, 'Red')
    toggleReject([f]) // rejected, remembers 3 and Red
    setRating([f], 0) // unrated, no label
    toggleReject([f]) // rejected again
    toggleReject([f])
    expect(marks([f])).toEqual([[0, '']])
  })
})

describe('setRating and labels', () => {
  it('gives every selected frame the rating, ending a rejection, keeping labels', () => {
    const a = frame('a', -1)
    const b = frame('b', 5, 'Red')
    expect(saves(setRating([a, b], 0))).toEqual([
      ['rating', 'a', 0],
      ['rating', 'b', 0],
    ])
    expect(marks([a, b])).toEqual([
      [0, ''],
      [0, 'Red'],
    ])
  })

  it('sets and clears labels on every selected frame, rejected ones too', () => {
    const a = frame('a', -1)
    const b = frame('b', 2, 'Blue')
    expect(saves(setLabel([a, b], 'Red'))).toEqual([
      ['label', 'a', 'Red'],
      ['label', 'b', 'Red'],
    ])
    expect(marks([a, b])).toEqual([
      [-1, 'Red'],
      [2, 'Red'],
    ])
    expect(saves(clearLabel([a, b]))).toEqual([
      ['label', 'a', ''],
      ['label', 'b', ''],
    ])
  })
})
