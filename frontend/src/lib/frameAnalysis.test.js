// SPDX-License-Identifier: GPL-3.0-or-later
import { describe, expect, it } from 'vitest'
import {
  clippingMask,
  clippingRegionMask,
  clipPlane,
  edgeMagnitude,
  HIGHLIGHT_RGBA,
  histogramOf,
  lumaPlane,
  PEAKING_FLOOR,
  peakingMask,
  peakingRegionMask,
  peakingThreshold,
  peakingThresholdOfPlane,
  SHADOW_RGBA,
} from './frameAnalysis.js'

// A picture from a function of (x, y) -> [r, g, b].
function picture(width, height, colourAt) {
  const rgba = new Uint8ClampedArray(width * height * 4)
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const p = (y * width + x) * 4
      const [r, g, b] = colourAt(x, y)
      rgba[p] = r
      rgba[p + 1] = g
      rgba[p + 2] = b
      rgba[p + 3] = 255
    }
  }
  return rgba
}

describe('histogram', () => {
  // Four bands of known colours on a 40 x 10 picture: 100 pixels each.
  const bands = [
    [0, 0, 0],
    [255, 10, 20],
    [128, 128, 128],
    [30, 255, 255],
  ]
  const rgba = picture(40, 10, (x) => bands[Math.floor(x / 10)])
  const h = histogramOf(rgba, 40, 10)
  const counts = (name) => h.channels.find((c) => c.name === name).counts

  it.each([
    ['r', [[0, 100], [255, 100], [128, 100], [30, 100]]],
    ['g', [[0, 100], [10, 100], [128, 100], [255, 100]]],
    ['b', [[0, 100], [20, 100], [128, 100], [255, 100]]],
  ])('channel %s counts each band in its bin', (name, expected) => {
    const c = counts(name)
    for (const [bin, n] of expected) expect(c[bin]).toBe(n)
    expect(c.reduce((a, v) => a + v, 0)).toBe(400)
  })

  it('counts luminance with the Rec. 709 weights', () => {
    const y = counts('y')
    for (const [r, g, b] of bands) {
      const expected = Math.round(0.2126 * r + 0.7152 * g + 0.0722 * b)
      // 1/256ths weights: at most one level away from the exact figure.
      const got = [expected - 1, expected, expected + 1].find((bin) => y[bin] === 100)
      expect(got, `luma of ${[r, g, b]}`).toBeDefined()
    }
  })

  it('gives the shares clipped at each end', () => {
    // Any channel at 255: the red band and the cyan band; all at 0: the black band.
    expect(h.clippedHigh).toBeCloseTo(200 / 400, 12)
    expect(h.clippedLow).toBeCloseTo(100 / 400, 12)
    expect(h).toMatchObject({ source: 'jpeg', bins: 256, total: 400 })
  })
})

describe('clipping overlay', () => {
  const cases = [
    ['white', [255, 255, 255], HIGHLIGHT_RGBA],
    ['one channel blown', [12, 255, 40], HIGHLIGHT_RGBA],
    ['black', [0, 0, 0], SHADOW_RGBA],
    ['near black', [0, 1, 0], null],
    ['near white', [254, 254, 254], null],
    ['mid grey', [128, 128, 128], null],
  ]
  it.each(cases)('%s', (_, colour, expected) => {
    const rgba = picture(3, 2, () => colour)
    const out = clippingMask(rgba, 3, 2, new Uint8ClampedArray(3 * 2 * 4).fill(7))
    for (let p = 0; p < out.length; p += 4) {
      if (expected) expect([...out.slice(p, p + 4)]).toEqual(expected)
      else expect(out[p + 3]).toBe(0)
    }
  })
})

describe('focus peaking', () => {
  const size = 96
  // Hard-edged 8-px blocks of two tones: a sharp picture.
  const sharp = picture(size, size, (x, y) => {
    const v = ((x >> 3) + (y >> 3)) % 2 ? 200 : 50
    return [v, v, v]
  })
  // The same, box-blurred over 9 x 9: a soft picture.
  function blurred(src, radius) {
    const y = lumaPlane(src, size, size)
    return picture(size, size, (x0, y0) => {
      let sum = 0
      let n = 0
      for (let dy = -radius; dy <= radius; dy++) {
        for (let dx = -radius; dx <= radius; dx++) {
          const x = Math.min(size - 1, Math.max(0, x0 + dx))
          const yy = Math.min(size - 1, Math.max(0, y0 + dy))
          sum += y[yy * size + x]
          n++
        }
      }
      const v = Math.round(sum / n)
      return [v, v, v]
    })
  }
  const painted = (rgba) => {
    const m = edgeMagnitude(lumaPlane(rgba, size, size), size, size)
    const t = peakingThreshold(m)
    const mask = peakingMask(m, size, size, t)
    let n = 0
    for (let p = 3; p < mask.length; p += 4) if (mask[p]) n++
    return { n, t }
  }

  it('paints the edges of a sharp picture and little of a soft one', () => {
    const hard = painted(sharp)
    const soft = painted(blurred(sharp, 4))
    const flat = painted(picture(size, size, () => [90, 90, 90]))
    // Every block edge of the sharp picture is found (both sides of it).
    expect(hard.n).toBeGreaterThan(size * 11 * 2)
    expect(soft.n).toBeLessThan(hard.n / 10)
    expect(soft.t).toBe(PEAKING_FLOOR)
    expect(flat.n).toBe(0)
  })

  it('adapts the threshold to the picture', () => {
    // A picture of strong and faint edges: the threshold rises above the
    // faint ones, so only the strong ones are painted.
    const mixed = picture(size, size, (x) => {
      if (x < size / 2) return (x >> 2) % 2 ? [255, 255, 255] : [0, 0, 0]
      const v = (x >> 2) % 2 ? 150 : 100
      return [v, v, v]
    })
    const m = edgeMagnitude(lumaPlane(mixed, size, size), size, size)
    const t = peakingThreshold(m)
    expect(t).toBeGreaterThan(50 * 2)
    const mask = peakingMask(m, size, size, t)
    for (let row = 1; row < size - 1; row++) {
      for (let col = size / 2 + 1; col < size - 1; col++) expect(mask[(row * size + col) * 4 + 3]).toBe(0)
    }
  })
})

describe('masks of a region', () => {
  const width = 40
  const height = 30
  // Noise-free detail: a thin bright line at column 17 and a bright dot at (30, 8).
  const rgba = picture(width, height, (x, y) => (x === 17 || (x === 30 && y === 8) ? [230, 230, 230] : [60, 60, 60]))
  const luma = lumaPlane(rgba, width, height)
  const magnitude = edgeMagnitude(luma, width, height)
  const threshold = peakingThreshold(magnitude)
  const whole = peakingMask(magnitude, width, height, threshold)
  const alpha = (mask, w, x, y) => mask[(y * w + x) * 4 + 3]

  it('reads the same planes a band of rows at a time as whole', () => {
    const luma3 = new Uint8Array(width * height)
    const clip3 = new Uint8Array(width * height).fill(9)
    for (let top = 0; top < height; top += 7) {
      const rows = Math.min(7, height - top)
      const band = rgba.subarray(top * width * 4, (top + rows) * width * 4)
      lumaPlane(band, width, rows, luma3, top * width)
      clipPlane(band, width, rows, clip3, top * width)
    }
    expect(luma3).toEqual(luma)
    // Every pixel written, the unclipped ones too.
    expect(clip3).toEqual(clipPlane(rgba, width, height))
  })

  it('counts the same threshold from the plane as from the kept magnitudes', () => {
    expect(peakingThresholdOfPlane(luma, width, height)).toBe(threshold)
    const soft = lumaPlane(picture(20, 10, (x) => [x * 3, x * 3, x * 3]), 20, 10)
    expect(peakingThresholdOfPlane(soft, 20, 10)).toBe(peakingThreshold(edgeMagnitude(soft, 20, 10)))
  })

  it('at one mask pixel per picture pixel is the whole mask cut to the region', () => {
    const rect = { x0: 12, y0: 3, x1: 35, y1: 20 }
    const w = rect.x1 - rect.x0
    const h = rect.y1 - rect.y0
    const mask = peakingRegionMask(luma, width, height, threshold, rect, w, h)
    for (let y = 0; y < h; y++) {
      for (let x = 0; x < w; x++) expect(alpha(mask, w, x, y), `${x},${y}`).toBe(alpha(whole, width, rect.x0 + x, rect.y0 + y))
    }
  })

  it('smaller than the region keeps a one-pixel line and dot', () => {
    // The whole picture at a quarter: each mask pixel stands for 4 columns
    // and 3 or 4 rows (rows 7..10 make mask row 2).
    const mask = peakingRegionMask(luma, width, height, threshold, { x0: 0, y0: 0, x1: width, y1: height }, 10, 8)
    const columns = (y) => [...Array(10).keys()].filter((x) => alpha(mask, 10, x, y))
    // The line at 17 and its neighbours 16 and 18: mask column 4.
    expect(columns(4)).toEqual([4])
    // The dot at (30, 8) and its neighbours (29..31, 7..9): mask column 7, row 2 alone.
    expect(columns(2)).toEqual([4, 7])
    expect(columns(1)).toEqual([4])
    expect(columns(3)).toEqual([4])
  })

  it('clipping: highlights win where a mask pixel stands for both ends', () => {
    const bands = picture(4, 2, (x) => [[255, 255, 255], [0, 0, 0], [0, 0, 0], [128, 128, 128]][x])
    const clip = clipPlane(bands, 4, 2)
    const one = clippingRegionMask(clip, 4, 2, { x0: 0, y0: 0, x1: 4, y1: 2 }, 4, 1)
    expect([...one.slice(0, 4)]).toEqual(HIGHLIGHT_RGBA)
    expect([...one.slice(4, 8)]).toEqual(SHADOW_RGBA)
    expect(one[15]).toBe(0)
    const halves = clippingRegionMask(clip, 4, 2, { x0: 0, y0: 0, x1: 4, y1: 2 }, 2, 1)
    expect([...halves.slice(0, 4)]).toEqual(HIGHLIGHT_RGBA)
    expect([...halves.slice(4, 8)]).toEqual(SHADOW_RGBA)
    // The same as the whole-picture overlay at full size.
    expect([...clippingRegionMask(clip, 4, 2, { x0: 0, y0: 0, x1: 4, y1: 2 }, 4, 2)]).toEqual([...clippingMask(bands, 4, 2)])
  })
})
