// SPDX-License-Identifier: GPL-3.0-or-later
// Square cells for three or more frames, as many columns as the region's
// shape suggests.

export const gridGap = (n) => Math.max(10, 24 - 3 * n)

export function layoutGrid(n, width, height) {
  const gap = gridGap(n)
  const aspect = height > 0 ? width / height : 1
  const columns = Math.min(n, Math.max(1, Math.ceil(Math.sqrt(n * aspect))))
  const rows = Math.ceil(n / columns)
  const freeWidth = width - gap * (columns + 1)
  const freeHeight = height - gap * (rows - 1)
  const cellSize = Math.max(0, Math.min(freeWidth / columns, freeHeight / rows))
  return { columns, rows, cellSize, gap }
}

// The custom properties the multi-frame grid is drawn from.
export function gridStyle({ columns, cellSize, gap }, n) {
  const cols = Math.min(n, columns)
  return {
    '--grid-columns': String(cols),
    '--grid-rows': String(Math.ceil(n / cols)),
    '--grid-cell-size': `${cellSize}px`,
    '--grid-gap': `${gap}px`,
  }
}

// Cells this small show thumbnails instead of full previews.
export const isThumbnailMode = (n, cellSize) => n > 2 && cellSize > 0 && cellSize <= 160

// Below this edge a cell no longer shows a frame one can judge: the grid
// keeps cells of this size and scrolls instead of shrinking them further.
export const MIN_CELL = 64
// Room kept for the scrolling grid's own scrollbar.
export const SCROLLBAR_ROOM = 16

// Whether `layout` (from layoutGrid) is too small for n frames in a region
// that has a size, so that the grid scrolls.
export const isScrollingGrid = (n, layout, width, height) =>
  n > 2 && width > 0 && height > 0 && layout.cellSize < MIN_CELL

// The scrolling grid: as many 64-px columns as fit beside the scrollbar,
// with the gap between cells and at either side.
export function scrollGridLayout(n, width) {
  const gap = gridGap(n)
  const columns = Math.max(1, Math.floor((width - SCROLLBAR_ROOM - gap) / (MIN_CELL + gap)))
  return { columns, rows: Math.ceil(n / columns), cellSize: MIN_CELL, gap }
}

// The positions [first, last] of the scrolling grid that get elements: the
// rows in view at `scrollTop` and `marginRows` more above and below.
export function gridCellsInView({ columns, rows, cellSize, gap }, n, scrollTop, height, marginRows = 2) {
  if (n === 0) return null
  const pitch = cellSize + gap
  const firstRow = Math.max(0, Math.floor(scrollTop / pitch) - marginRows)
  const lastRow = Math.min(rows - 1, Math.floor((scrollTop + height) / pitch) + marginRows)
  if (firstRow > lastRow) return null
  return [firstRow * columns, Math.min(n, (lastRow + 1) * columns) - 1]
}
