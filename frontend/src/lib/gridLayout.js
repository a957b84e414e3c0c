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
