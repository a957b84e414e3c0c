// SPDX-License-Identifier: GPL-3.0-or-later
import { describe, expect, it } from 'vitest'
import { actualSizeZoom, fitSize, pixelScale, placeView, pointAt, scaleLabel, viewOf, zoomAbout } from './viewTransform.js'

// Screen position (relative to the cell centre) of picture fraction (u, v),
// straight from the CSS transform: translate(pan) scale(zoom) about the centre.
const screenOf = (u, v, { zoom, pan }, fit) => ({
  x: pan.x + zoom * (u - 0.5) * fit.width,
  y: pan.y + zoom * (v - 0.5) * fit.height,
})

describe('100 % at a point', () => {
  const cases = [
    // name, natural size, cell, full width, dpr, pointer (from centre)
    ['landscape 6000 px in 1200x800, dpr 1', [6000, 4000], [1200, 800], 6000, 1, { x: 200, y: -100 }],
    ['portrait in a wide cell, dpr 2', [4000, 6000], [1200, 800], 4000, 2, { x: -150, y: 300 }],
    ['2048 preview standing for a 8256 px RAW', [2048, 1365], [1000, 700], 8256, 1, { x: 0, y: 0 }],
    ['picture smaller than the cell', [640, 480], [1200, 800], 640, 1, { x: 50, y: 50 }],
  ]
  it.each(cases)('%s: one full pixel per device pixel, the point stays put', (_, nat, cell, full, dpr, pointer) => {
    const fit = fitSize(nat[0], nat[1], cell[0], cell[1])
    const before = { zoom: 1, pan: { x: 0, y: 0 } }
    const { u, v } = pointAt(pointer, before.pan, before.zoom, fit)
    const zoom = actualSizeZoom(fit.width, full, dpr)
    const after = { zoom, pan: zoomAbout(before.pan, pointer, before.zoom, zoom) }
    // One full-resolution pixel is 1/dpr CSS px on screen.
    expect((after.zoom * fit.width) / full).toBeCloseTo(1 / dpr, 9)
    expect(pixelScale(after.zoom, fit.width, full, dpr)).toBeCloseTo(1, 9)
    const seen = screenOf(u, v, after, fit)
    expect(seen.x).toBeCloseTo(pointer.x, 6)
    expect(seen.y).toBeCloseTo(pointer.y, 6)
  })

  it('labels the scale as the photographer reads it', () => {
    expect(scaleLabel(1)).toBe('100 %')
    expect(scaleLabel(0.3714)).toBe('37 %')
    expect(scaleLabel(2)).toBe('200 %')
  })
})

describe('a held view carried to another frame', () => {
  const cell = [1200, 800]
  const cases = [
    // name, from natural/full, to natural/full
    ['same size', [6000, 4000, 6000], [6000, 4000, 6000]],
    ['landscape to portrait', [6000, 4000, 6000], [4000, 6000, 4000]],
    ['larger frame', [6000, 4000, 6000], [8256, 5504, 8256]],
    ['preview of a larger RAW to a JPEG', [2048, 1365, 6000], [6000, 4000, 6000]],
    ['square crop', [6000, 4000, 6000], [3000, 3000, 3000]],
  ]
  it.each(cases)('%s: same pixel scale, same fraction at the centre', (_, a, b) => {
    const dpr = 1.5
    const fitA = fitSize(a[0], a[1], ...cell)
    const fitB = fitSize(b[0], b[1], ...cell)
    const zoomA = actualSizeZoom(fitA.width, a[2], dpr) * 0.5 // 50 %
    const panA = { x: 130, y: -45 }
    const view = viewOf({ zoom: zoomA, pan: panA, fit: fitA, fullWidth: a[2], dpr })
    const placed = placeView(view, { fit: fitB, fullWidth: b[2], dpr }, zoomA)
    expect(pixelScale(placed.zoom, fitB.width, b[2], dpr)).toBeCloseTo(0.5, 9)
    // The fraction that was at the centre of frame A is at the centre of B.
    const centre = screenOf(view.u, view.v, placed, fitB)
    expect(centre.x).toBeCloseTo(0, 6)
    expect(centre.y).toBeCloseTo(0, 6)
    const back = pointAt({ x: 0, y: 0 }, placed.pan, placed.zoom, fitB)
    expect(back.u).toBeCloseTo(view.u, 9)
    expect(back.v).toBeCloseTo(view.v, 9)
  })

  it('keeps the zoom factor when the new frame size is unknown', () => {
    const fit = fitSize(6000, 4000, 1200, 800)
    const view = { u: 0.25, v: 0.75, scale: 1 }
    const placed = placeView(view, { fit, fullWidth: 0, dpr: 1 }, 3)
    expect(placed.zoom).toBe(3)
    expect(screenOf(0.25, 0.75, placed, fit).x).toBeCloseTo(0, 9)
  })
})
