// SPDX-License-Identifier: GPL-3.0-or-later
import { describe, expect, it } from 'vitest'
import { blownShareOf, rawBlownShare, startHighlightScan } from './highlightScan.js'

// A deferred promise per path, so the test decides when each measure ends.
function gate() {
  const pending = new Map()
  const measure = (path) =>
    new Promise((resolve, reject) => {
      pending.set(path, { resolve, reject })
    })
  return { pending, measure }
}
const settle = () => new Promise((r) => setTimeout(r, 0))

describe('startHighlightScan', () => {
  it('takes the RAW figure, falls back to the picture, and reports each frame', async () => {
    const results = []
    const progress = []
    const scan = startHighlightScan(['a.nef', 'b.jpg', 'c.png'], {
      measureRaw: async (p) => {
        if (p === 'a.nef') return 0.2
        throw new Error('RAW histogram of "b.jpg": not a RAW file')
      },
      measurePicture: async (p) => {
        if (p === 'b.jpg') return 0.03
        throw new Error('unreadable')
      },
      onResult: (p, share) => results.push([p, share]),
      onProgress: (p) => progress.push(p),
      concurrency: 1,
    })
    await scan.finished
    expect(results).toEqual([
      ['a.nef', 0.2],
      ['b.jpg', 0.03],
      ['c.png', null],
    ])
    expect(progress.map((p) => `${p.current}/${p.total}`)).toEqual(['0/3', '1/3', '2/3', '3/3'])
  })

  it('runs at most `concurrency` measures at once and stops taking frames when stopped', async () => {
    const raw = gate()
    const results = []
    const scan = startHighlightScan(['1', '2', '3', '4'], {
      measureRaw: raw.measure,
      measurePicture: async () => 0,
      onResult: (p) => results.push(p),
      concurrency: 2,
    })
    await settle()
    expect([...raw.pending.keys()]).toEqual(['1', '2'])
    raw.pending.get('1').resolve(0.5)
    await settle()
    expect([...raw.pending.keys()]).toEqual(['1', '2', '3'])
    scan.stop()
    raw.pending.get('2').resolve(0.5)
    raw.pending.get('3').resolve(0.5)
    await scan.finished
    expect(results).toEqual(['1'])
    expect(raw.pending.has('4')).toBe(false)
  })
})

describe('blown shares', () => {
  it('counts a pixel blown when any channel is at 255', () => {
    // 8 pixels: 255 in R, in G, in B, none, 254s, all 255, black, alpha-only 255.
    const px = [
      [255, 0, 0, 255],
      [0, 255, 0, 255],
      [0, 0, 255, 255],
      [10, 20, 30, 255],
      [254, 254, 254, 255],
      [255, 255, 255, 255],
      [0, 0, 0, 255],
      [1, 1, 1, 255],
    ]
    expect(blownShareOf(Uint8ClampedArray.from(px.flat()))).toBe(4 / 8)
    expect(blownShareOf(new Uint8ClampedArray(0))).toBe(0)
  })

  it('sums the RAW channels before dividing', () => {
    const answer = {
      Channels: [
        { Total: 100, ClippedHigh: 10 },
        { Total: 300, ClippedHigh: 0 },
      ],
    }
    expect(rawBlownShare(answer)).toBe(10 / 400)
    expect(rawBlownShare({ Channels: [] })).toBe(0)
  })
})
