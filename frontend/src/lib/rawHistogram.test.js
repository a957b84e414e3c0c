// SPDX-License-Identifier: GPL-3.0-or-later
import { describe, expect, it } from 'vitest'
import { highlightNote, highlightVerdict, rawHistogramRecord } from './rawHistogram.js'

describe('rawHistogramRecord', () => {
  it('keeps each CFA channel apart and takes shares over all samples', () => {
    const counts = (bin, n) => Array.from({ length: 256 }, (_, i) => (i === bin ? n : 0))
    const rec = rawHistogramRecord({
      White: 16383,
      Channels: [
        { Name: 'R', Total: 100, ClippedHigh: 100, ClippedLow: 0, Counts: counts(255, 100) },
        { Name: 'G1', Total: 100, ClippedHigh: 0, ClippedLow: 50, Counts: counts(0, 50) },
        { Name: 'G2', Total: 100, ClippedHigh: 0, ClippedLow: 0, Counts: counts(7, 100) },
        { Name: 'B', Total: 100, ClippedHigh: 0, ClippedLow: 0, Counts: counts(9, 100) },
      ],
    })
    expect(rec.source).toBe('raw')
    expect(rec.bins).toBe(256)
    expect(rec.white).toBe(16383)
    expect(rec.channels.map((c) => c.name)).toEqual(['r', 'g1', 'g2', 'b'])
    expect(rec.channels[2].counts[7]).toBe(100)
    expect(rec.total).toBe(400)
    expect(rec.clippedHigh).toBe(100 / 400)
    expect(rec.clippedLow).toBe(50 / 400)
  })
})

describe('highlightVerdict', () => {
  const h = (clippedHigh) => ({ clippedHigh })
  it.each([
    [h(0.05), h(0), 'jpeg-only'],
    [h(0.05), h(0.02), 'both'],
    [h(0), h(0.02), 'both'],
    [h(0), h(0), 'none'],
    [h(0.05), null, 'none'],
    [h(0.0005), h(0), 'none'],
  ])('JPEG %o, RAW %o: %s', (jpeg, raw, want) => {
    expect(highlightVerdict(jpeg, raw)).toBe(want)
  })
})

describe('highlightNote', () => {
  const h = (clippedHigh) => ({ clippedHigh })
  it.each([
    ['the JPEG clips, the RAW data does not', h(0.3), h(0), { verdict: 'jpeg-only', text: 'Пересвет только в JPEG: в RAW данные целы' }],
    ['both clip', h(0.3), h(0.05), { verdict: 'both', text: 'Пересвет и в JPEG, и в RAW' }],
    ['only the RAW data clips', h(0), h(0.05), null],
    ['neither clips', h(0.0002), h(0), null],
    ['the RAW data not counted yet', h(0.3), null, null],
    ['the picture not read yet', null, h(0), null],
  ])('%s', (_, jpeg, raw, want) => {
    expect(highlightNote(jpeg, raw)).toEqual(want)
  })
})
