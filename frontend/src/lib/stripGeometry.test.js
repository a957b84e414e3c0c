import { describe, expect, it } from 'vitest'
import { positionsInRange, positionsToReveal, scrollbarThumb, scrollForThumbOffset } from './stripGeometry.js'

// Thumbnails 128 px wide, 10 px apart, after 0 px of padding.
const box = (i) => ({ left: i * 138, right: i * 138 + 128 })

describe('positionsToReveal', () => {
  it('takes the view and 512 px on either side', () => {
    // View 1000..1800: reveal boxes touching 488..2312.
    const got = positionsToReveal(100, box, 1000, 800, new Set())
    expect(got[0]).toBe(3) // 414..542
    expect(got.at(-1)).toBe(16) // 2208..2336
    expect(box(2).right).toBeLessThan(488)
    expect(box(17).left).toBeGreaterThan(2312)
  })

  it('skips what is already revealed and reads only boxes near the view', () => {
    let reads = 0
    const counted = (i) => (reads++, box(i))
    const got = positionsToReveal(5000, counted, 0, 800, new Set([0, 1]))
    expect(got).toEqual([2, 3, 4, 5, 6, 7, 8, 9])
    expect(reads).toBeLessThan(30)
  })
})

describe('custom scrollbar', () => {
  const strip = { scrollWidth: 4000, clientWidth: 1000, scrollLeft: 1500 }
  it('sizes and places the thumb', () => {
    expect(scrollbarThumb(strip, 800)).toEqual({ width: 200, offset: 300 })
    expect(scrollbarThumb({ ...strip, scrollWidth: 100000 }, 800).width).toBe(32)
    expect(scrollbarThumb({ ...strip, scrollWidth: 1000 }, 800)).toBeNull()
  })

  it.each([
    [300, 1500],
    [-50, 0],
    [10000, 3000],
  ])('thumb offset %i scrolls to %i', (x, want) => expect(scrollForThumbOffset(x, strip, 800, 200)).toBe(want))

  it('does nothing without travel', () => {
    expect(scrollForThumbOffset(10, strip, 200, 200)).toBeNull()
    expect(scrollForThumbOffset(10, { ...strip, scrollWidth: 1000 }, 800, 32)).toBeNull()
  })
})

describe('positionsInRange', () => {
  it.each([
    [0, 800, 0, [0, 5]], // 690..818 is the last box touching 800
    [1000, 800, 0, [7, 13]],
    [1000, 800, 512, [3, 16]],
    [100000, 800, 0, null],
  ])('scroll %i, width %i, margin %i', (scrollLeft, width, margin, want) => {
    expect(positionsInRange(100, box, scrollLeft, width, margin)).toEqual(want)
  })
})
