// SPDX-License-Identifier: GPL-3.0-or-later
import { describe, expect, it } from 'vitest'
import {
  approachScrollLeft,
  centredScrollLeft,
  positionsInRange,
  positionsToReveal,
  scrollbarThumb,
  scrollForThumbOffset,
  sidewaysWheelDelta,
  stripWidth,
  thumbLeft,
  windowRange,
} from './stripGeometry.js'

describe('positions from the index', () => {
  it.each([
    [0, 0],
    [1, 138],
    [49999, 6899862],
  ])('thumbnail %i starts at %i px', (i, left) => expect(thumbLeft(i)).toBe(left))

  it.each([
    [0, 0],
    [1, 128],
    [2, 266],
    [50000, 6899990],
  ])('%i thumbnails are %i px wide', (n, width) => expect(stripWidth(n)).toBe(width))
})

describe('positionsInRange', () => {
  it.each([
    // scroll, width, margin, count, range
    [0, 800, 0, 100, [0, 5]], // 690..818 is the last box touching 800
    [1000, 800, 0, 100, [7, 13]], // 966..1094 touches 1000; 1794 starts before 1800
    [1000, 800, 512, 100, [3, 16]], // 414..542 touches 488; 2208 starts before 2312
    [1104, 800, 0, 100, [8, 13]], // box 7 ends at 1094, before the view
    [1094, 800, 0, 100, [7, 13]], // a box that ends exactly at the edge counts
    [100000, 800, 0, 100, null], // past the end
    [0, 800, 0, 0, null], // no frames
    [0, 800, 0, 3, [0, 2]],
    [6899990 - 1280, 1280, 512, 50000, [49987, 49999]],
  ])('scroll %i, width %i, margin %i of %i frames', (scrollLeft, width, margin, count, want) => {
    expect(positionsInRange(count, scrollLeft, width, margin)).toEqual(want)
  })
})

describe('revealed and windowed ranges', () => {
  it('reveals the view and 512 px on either side, skipping what is revealed', () => {
    expect(positionsToReveal(100, 1000, 800, new Set([3, 4, 10]))).toEqual([5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16])
    expect(positionsToReveal(5000, 0, 800, new Set([0, 1]))).toEqual([2, 3, 4, 5, 6, 7, 8, 9])
  })

  it('builds elements for one view more than it reveals on either side', () => {
    // View 1000..1800, elements for boxes touching 1000 - 1312 .. 1800 + 1312.
    expect(windowRange(100, 1000, 800)).toEqual([0, 22])
    const [first, last] = windowRange(50000, thumbLeft(30000), 1280)
    expect(last - first + 1).toBeLessThan(50)
    expect(first).toBeLessThanOrEqual(30000 - Math.ceil((512 + 1280) / 138) + 1)
    expect(last).toBeGreaterThanOrEqual(30000 + Math.floor((1280 + 512 + 1280) / 138))
  })
})

describe('centredScrollLeft', () => {
  it.each([
    [0, 100, 800, 0], // the start cannot scroll left of 0
    [10, 100, 800, 1044], // 1380 + 64 - 400
    [99, 100, 800, 13790 - 800], // the end stops where the strip ends
    [2, 3, 800, 0], // a strip that fits does not scroll
  ])('thumbnail %i of %i in %i px', (index, count, width, want) => {
    expect(centredScrollLeft(index, count, width)).toBe(want)
  })
})

describe('approachScrollLeft', () => {
  it.each([
    [0, 1600, 800, null], // two views away: glides all the way
    [0, 1601, 800, 801], // further: jumps to one view short, glides the rest
    [6898730, 0, 1260, 1260], // End back to Home
    [1000, 1000, 800, null],
  ])('from %i to %i in %i px', (from, to, width, want) => {
    expect(approachScrollLeft(from, to, width)).toBe(want)
  })
})

describe('custom scrollbar', () => {
  it('sizes and places the thumb from the strip width', () => {
    const strip = { scrollWidth: 4000, clientWidth: 1000, scrollLeft: 1500 }
    expect(scrollbarThumb(strip, 800)).toEqual({ width: 200, offset: 300 })
    expect(scrollbarThumb({ ...strip, scrollWidth: 100000 }, 800).width).toBe(32)
    expect(scrollbarThumb({ ...strip, scrollWidth: 1000 }, 800)).toBeNull()
    // 50,000 frames: the thumb keeps its 32 px and reaches the end of the track.
    const big = { scrollWidth: stripWidth(50000), clientWidth: 1260 }
    expect(scrollbarThumb({ ...big, scrollLeft: big.scrollWidth - 1260 }, 1260)).toEqual({ width: 32, offset: 1228 })
  })

  it.each([
    [300, 1500],
    [-50, 0],
    [10000, 3000],
  ])('thumb offset %i scrolls to %i', (x, want) => {
    expect(scrollForThumbOffset(x, { scrollWidth: 4000, clientWidth: 1000 }, 800, 200)).toBe(want)
  })

  it('does nothing without travel', () => {
    expect(scrollForThumbOffset(10, { scrollWidth: 4000, clientWidth: 1000 }, 200, 200)).toBeNull()
    expect(scrollForThumbOffset(10, { scrollWidth: 1000, clientWidth: 1000 }, 800, 32)).toBeNull()
  })
})

describe('sidewaysWheelDelta', () => {
  it.each([
    [{ deltaX: 0, deltaY: 100, deltaMode: 0 }, 100], // a mouse wheel down moves right
    [{ deltaX: 0, deltaY: -3, deltaMode: 1 }, -120], // lines
    [{ deltaX: 0, deltaY: 1, deltaMode: 2 }, 800], // pages
    [{ deltaX: -30, deltaY: 5, deltaMode: 0 }, -30], // a sideways swipe stays sideways
  ])('%o scrolls by %i', (event, want) => expect(sidewaysWheelDelta(event, 800)).toBe(want))
})
