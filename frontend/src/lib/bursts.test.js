// SPDX-License-Identifier: GPL-3.0-or-later
import { describe, expect, it } from 'vitest'
import { bestOfBursts, burstGap, burstJumpTarget, formatShare, groupBursts, groupBurstsInSlices } from './bursts.js'

// Frames from a compact table: [name, captured ms or null, score or null].
function frames(rows) {
  const images = rows.map(([name]) => ({ name }))
  const facts = new Map(rows.map(([, captured, score], i) => [images[i], { captured, score }]))
  return { images, facts: (img) => facts.get(img) }
}

// The bursts as strings of names, e.g. ['a b c', 'e f'], best in capitals.
function describeBursts(images, bursts) {
  const out = []
  for (const img of images) {
    const info = bursts.get(img)
    if (!info) continue
    const name = info.best ? img.name.toUpperCase() : img.name
    if (info.start) out.push(name)
    else out[out.length - 1] += ' ' + name
  }
  return out
}

describe('groupBursts', () => {
  const cases = [
    {
      what: 'gaps up to the limit join, a longer one splits',
      rows: [['a', 0, 1], ['b', 1000, 3], ['c', 1900, 2], ['d', 3000, 5], ['e', 8000, 1], ['f', 8000, 2]],
      want: ['a B c', 'e F'],
    },
    {
      what: 'an undated frame stands alone and splits a run',
      rows: [['a', 0, 1], ['b', 500, 2], ['c', null, 9], ['d', 900, 4], ['e', 1000, 3]],
      want: ['a B', 'D e'],
    },
    { what: 'equal times are one burst', rows: [['a', 5, 2], ['b', 5, 7], ['c', 5, 1]], want: ['a B c'] },
    { what: 'no times, no bursts', rows: [['a', null, 1], ['b', null, 2]], want: [] },
    {
      what: 'sub-second steps of a fast burst',
      rows: [['a', 100, 4], ['b', 150, 4], ['c', 1151, 9]],
      want: ['A b'],
    },
    {
      what: 'a clock going backwards counts the distance',
      rows: [['a', 5000, 1], ['b', 4500, 2], ['c', 100, 3]],
      want: ['a B'],
    },
    { what: 'no score yet: no best', rows: [['a', 0, null], ['b', 10, null]], want: ['a b'] },
  ]
  for (const c of cases) {
    it(c.what, () => {
      const { images, facts } = frames(c.rows)
      expect(describeBursts(images, groupBursts(images, facts, 1000))).toEqual(c.want)
    })
  }

  it('gives the same bursts a slice at a time, and nothing once cancelled', async () => {
    const rows = cases.flatMap((c) => c.rows).map(([name, captured, score], i) => [`${name}${i}`, captured, score])
    const { images, facts } = frames(rows)
    const whole = groupBursts(images, facts, 1000)
    let slices = 0
    const sliced = await groupBurstsInSlices(images, facts, 1000, { slice: 2, yieldNow: async () => slices++ })
    expect(slices).toBeGreaterThan(rows.length / 2)
    expect([...sliced.entries()]).toEqual([...whole.entries()])
    let turns = 0
    const cancelled = await groupBurstsInSlices(images, facts, 1000, {
      slice: 2,
      yieldNow: async () => turns++,
      cancelled: () => turns >= 3,
    })
    expect(cancelled).toBeNull()
    expect(turns).toBe(3)
  })

  it('follows the gap and marks shares of the best', () => {
    const { images, facts } = frames([['a', 0, 10], ['b', 1500, 5], ['c', 3000, 20]])
    expect(describeBursts(images, groupBursts(images, facts, 1000))).toEqual([])
    const wide = groupBursts(images, facts, 2000)
    expect(describeBursts(images, wide)).toEqual(['a b C'])
    expect(images.map((img) => wide.get(img).share)).toEqual([0.5, 0.25, 1])
    expect(formatShare(wide.get(images[1]).share)).toBe('25 %')
    expect(formatShare(null)).toBe('')
  })
})

describe('bestOfBursts', () => {
  it('keeps the best of each burst, lone frames and bursts not scored yet', () => {
    const { images, facts } = frames([
      ['lone', 0, 1],
      ['a', 10000, 2], ['b', 10100, 8], ['c', 10200, 3],
      ['x', 20000, null], ['y', 20100, null],
      ['undated', null, 5],
    ])
    const bursts = groupBursts(images, facts, 1000)
    expect(bestOfBursts(images, bursts).map((i) => i.name)).toEqual(['lone', 'b', 'x', 'y', 'undated'])
  })
})

describe('burstJumpTarget', () => {
  const { images, facts } = frames([
    ['a', 0, 1], ['b', 100, 1],
    ['lone', 5000, 1],
    ['c', 9000, 1], ['d', 9100, 1], ['e', 9200, 1],
    ['f', 15000, 1], ['g', 15100, 1],
  ])
  const bursts = groupBursts(images, facts, 1000)
  const at = (name) => images.find((i) => i.name === name)
  const cases = [
    ['a', 'next', 'c'],
    ['lone', 'next', 'c'],
    ['d', 'next', 'f'],
    ['f', 'next', null],
    ['e', 'prev', 'a'],
    ['lone', 'prev', 'a'],
    ['g', 'prev', 'c'],
    ['b', 'prev', null],
    [null, 'next', 'a'],
  ]
  for (const [from, direction, to] of cases) {
    it(`${from} ${direction} → ${to}`, () => {
      const i = burstJumpTarget(images, bursts, from && at(from), direction)
      expect(i === -1 ? null : images[i].name).toBe(to)
    })
  }

  it('lands on the first shown frame of a burst the filter cut', () => {
    const shown = images.filter((i) => i.name !== 'c')
    expect(shown[burstJumpTarget(shown, bursts, at('lone'), 'next')].name).toBe('d')
    expect(shown[burstJumpTarget(shown, bursts, at('g'), 'prev')].name).toBe('d')
  })
})

describe('burstGap', () => {
  it('keeps the gap within bounds', () => {
    expect([burstGap(1000), burstGap('2500'), burstGap(5), burstGap(1e9), burstGap('x'), burstGap(undefined)]).toEqual([
      1000, 2500, 100, 10000, 1000, 1000,
    ])
  })
})
