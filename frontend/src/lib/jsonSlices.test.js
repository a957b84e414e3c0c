// SPDX-License-Identifier: GPL-3.0-or-later
import { describe, expect, it } from 'vitest'
import { parseAnswerInSlices } from './jsonSlices.js'

const noYield = async () => {}

describe('parseAnswerInSlices', () => {
  const files = Array.from({ length: 300 }, (_, i) => ({
    Path: `/p/{a},[b]\\"${i}".jpg`,
    Name: i % 7 === 0 ? 'кадр, "в кавычках" \\ }]' : `f${i}`,
    Rating: (i % 7) - 1,
    Label: '',
    HasCompanion: i % 2 === 0,
  }))

  it.each([16, 100, 4096, 1 << 20])('gives what JSON.parse gives, in slices of %i characters', async (sliceChars) => {
    const text = JSON.stringify({ result: files })
    let yields = 0
    const got = await parseAnswerInSlices(text, { sliceChars, yieldNow: async () => yields++ })
    expect(got).toEqual({ result: files })
    if (sliceChars < text.length) expect(yields).toBeGreaterThan(0)
  })

  it.each([
    ['{"result":[]}', { result: [] }],
    ['{"result":[1,[2,3],{"a":[4]}]}', { result: [1, [2, 3], { a: [4] }] }],
    ['{"result":"text"}', { result: 'text' }],
    ['{"error":"нет доступа"}', { error: 'нет доступа' }],
    ['{"result":[1,2],"extra":3}', { result: [1, 2], extra: 3 }],
  ])('%s', async (text, want) => {
    expect(await parseAnswerInSlices(text, { sliceChars: 3, yieldNow: noYield })).toEqual(want)
  })

  it.each(['{"result":[1,2', '{"result":[1,}', 'forbidden'])('rejects %s as JSON.parse does', async (text) => {
    await expect(parseAnswerInSlices(text, { sliceChars: 4, yieldNow: noYield })).rejects.toThrow(SyntaxError)
  })
})
