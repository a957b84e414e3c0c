import { describe, expect, it } from 'vitest'
import { gridGap, gridStyle, isThumbnailMode, layoutGrid } from './gridLayout.js'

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
