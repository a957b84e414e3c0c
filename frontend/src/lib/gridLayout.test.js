// SPDX-License-Identifier: GPL-3.0-or-later
import { describe, expect, it } from 'vitest'
import { gridCellsInView, gridGap, gridStyle, isScrollingGrid, isThumbnailMode, layoutGrid, scrollGridLayout } from './gridLayout.js'

describe('layoutGrid', () => {
  it.each([
    // n, W, H, columns, rows, gap, cell size
    [12, 900, 450, 5, 3, 10, 430 / 3],
    [3, 600, 600, 2, 2, 15, (600 - 45) / 2],
    [3, 600, 0, 2, 2, 15, 0],
    [4, 1000, 100, 4, 1, 12, 100],
    [1, 0, 0, 1, 1, 21, 0],
  ])('%i frames in %ix%i', (n, w, h, columns, rows, gap, cell) => {
    const r = layoutGrid(n, w, h)
    expect(r).toMatchObject({ columns, rows, gap })
    expect(r.cellSize).toBeCloseTo(cell, 6)
  })

  it('gives thumbnails only to grids of small cells', () => {
    expect(isThumbnailMode(12, layoutGrid(12, 900, 450).cellSize)).toBe(true)
    expect(isThumbnailMode(3, 0)).toBe(false)
    expect(isThumbnailMode(3, 160)).toBe(true)
    expect(isThumbnailMode(3, 160.5)).toBe(false)
    expect(isThumbnailMode(2, 100)).toBe(false)
  })

  it('states the grid as custom properties', () => {
    expect(gridStyle(layoutGrid(12, 900, 450), 12)).toEqual({
      '--grid-columns': '5',
      '--grid-rows': '3',
      '--grid-cell-size': `${430 / 3}px`,
      '--grid-gap': '10px',
    })
    expect([3, 4, 5, 9].map(gridGap)).toEqual([15, 12, 10, 10])
  })
})

describe('the scrolling grid', () => {
  it.each([
    // n, W, H, scrolls
    [12, 900, 450, false], // 143 px cells
    [100, 1278, 593, false], // 15 x 7 cells of 74 px
    [300, 1278, 593, true],
    [50000, 1278, 593, true],
    [3, 600, 0, false], // no height: the plain grid with cells of 0
    [3, 100, 100, true],
  ])('%i frames in %ix%i scroll: %s', (n, w, h, want) => {
    expect(isScrollingGrid(n, layoutGrid(n, w, h), w, h)).toBe(want)
  })

  it('keeps 64-px cells in as many columns as fit beside the scrollbar', () => {
    // 1278 - 16 - 10 = 1252 = 16 x 74 + 68
    expect(scrollGridLayout(50000, 1278)).toEqual({ columns: 16, rows: 3125, cellSize: 64, gap: 10 })
    expect(scrollGridLayout(5, 40).columns).toBe(1)
  })

  it.each([
    // scrollTop, height, cells
    [0, 593, [0, 16 * 11 - 1]], // rows 0..8 in view, two more below
    [74 * 100, 593, [16 * 98, 16 * 111 - 1]],
    [74 * 3124, 593, [16 * 3122, 49999]], // the last row, which is full
  ])('scrolled to %i, %i px high', (scrollTop, height, want) => {
    expect(gridCellsInView(scrollGridLayout(50000, 1278), 50000, scrollTop, height)).toEqual(want)
  })

  it('ends at the last frame of a short last row', () => {
    const layout = scrollGridLayout(1000, 1278) // 63 rows, the last holds 8
    expect(gridCellsInView(layout, 1000, 74 * 62, 593)).toEqual([16 * 60, 999])
  })
})
