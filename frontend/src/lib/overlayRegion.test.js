// SPDX-License-Identifier: GPL-3.0-or-later
import { describe, expect, it } from 'vitest'
import { regionBox, regionPixels, regionServes, visibleRegion } from './overlayRegion.js'
import { actualSizeZoom } from './viewTransform.js'

// A 6000 x 4000 frame in a 1200 x 600 box: 900 x 600 at fit.
const box = { width: 1200, height: 600 }
const fit = { width: 900, height: 600 }
const natural = { width: 6000, height: 4000 }
const actual = actualSizeZoom(fit.width, natural.width)

describe('visibleRegion', () => {
  const cases = [
    {
      name: 'at fit: the whole picture, at the size it is shown',
      view: { zoom: 1, pan: { x: 0, y: 0 } },
      want: { u0: 0, v0: 0, u1: 1, v1: 1, width: 900, height: 600 },
    },
    {
      name: 'at fit on a double-density screen: twice the pixels',
      view: { zoom: 1, pan: { x: 0, y: 0 }, dpr: 2 },
      want: { u0: 0, v0: 0, u1: 1, v1: 1, width: 1800, height: 1200 },
    },
    {
      name: 'at 100 %, centred: the box of picture pixels about the centre',
      view: { zoom: actual, pan: { x: 0, y: 0 } },
      want: { u0: 0.4, v0: 0.425, u1: 0.6, v1: 0.575, width: 1200, height: 600 },
    },
    {
      name: 'at 100 % with a margin of a quarter box on every side',
      view: { zoom: actual, pan: { x: 0, y: 0 }, margin: 0.25 },
      want: { u0: 0.35, v0: 0.3875, u1: 0.65, v1: 0.6125, width: 1800, height: 900 },
    },
    {
      name: 'at 100 %, panned to the top left corner: cut at the picture',
      view: { zoom: actual, pan: { x: 2400, y: 1700 }, margin: 0.25 },
      want: { u0: 0, v0: 0, u1: 0.25, v1: 0.1875, width: 1500, height: 750 },
    },
    {
      name: 'at 400 %: never more mask pixels than picture pixels',
      view: { zoom: actual * 4, pan: { x: 0, y: 0 } },
      want: { u0: 0.475, v0: 0.48125, u1: 0.525, v1: 0.51875, width: 300, height: 150 },
    },
  ]
  it.each(cases)('$name', ({ view, want }) => {
    const r = visibleRegion({ box, fit, natural, dpr: 1, margin: 0, ...view })
    for (const k of ['u0', 'v0', 'u1', 'v1']) expect(r[k], k).toBeCloseTo(want[k], 9)
    expect(r.width).toBe(want.width)
    expect(r.height).toBe(want.height)
  })

  it('has nothing to show without a laid-out picture', () => {
    expect(visibleRegion({ box: { width: 0, height: 0 }, fit, natural, zoom: 1, pan: { x: 0, y: 0 } })).toBeNull()
    expect(visibleRegion({ box, fit: { width: 0, height: 0 }, natural, zoom: 1, pan: { x: 0, y: 0 } })).toBeNull()
  })
})

describe('regionServes', () => {
  const at = (pan, zoom = actual, margin = 0) => visibleRegion({ box, fit, natural, zoom, pan, margin })
  const made = at({ x: 0, y: 0 }, actual, 0.25)
  const atFit = at({ x: 0, y: 0 }, 1)
  it.each([
    ['the view it was made for', made, at({ x: 0, y: 0 }), true],
    ['a pan within the margin', made, at({ x: 250, y: -120 }), true],
    ['a pan past the margin', made, at({ x: 400, y: 0 }), false],
    ['a zoom out to fit: it covers too little', made, atFit, false],
    ['a zoom in past 100 %: already one mask pixel per picture pixel', made, at({ x: 0, y: 0 }, actual * 1.5), true],
    ['a zoom in from fit: drawn too coarse', atFit, at({ x: 0, y: 0 }, 1.5), false],
    ['a zoom in of a twentieth from fit: close enough', atFit, at({ x: 0, y: 0 }, 1.05), true],
    ['nothing made yet', null, at({ x: 0, y: 0 }), false],
  ])('%s', (_, have, need, serves) => {
    expect(regionServes(have, need)).toBe(serves)
  })
})

describe('regionBox', () => {
  it('places the region over its part of the fitted picture, the transform origin at the box centre', () => {
    const b = regionBox({ u0: 0.5, v0: 0, u1: 1, v1: 0.5 }, box, fit)
    // The picture sits from x = 150 to 1050 and y = 0 to 600.
    expect(b).toEqual({ left: 600, top: 0, width: 450, height: 300, originX: 0, originY: 300 })
  })
})

describe('regionPixels', () => {
  it.each([
    ['whole plane', { u0: 0, v0: 0, u1: 1, v1: 1 }, { x0: 0, y0: 0, x1: 100, y1: 50 }],
    ['outward to whole pixels', { u0: 0.105, v0: 0.21, u1: 0.501, v1: 0.5 }, { x0: 10, y0: 10, x1: 51, y1: 25 }],
    ['a sliver still takes a pixel', { u0: 1, v0: 1, u1: 1, v1: 1 }, { x0: 99, y0: 49, x1: 100, y1: 50 }],
  ])('%s', (_, region, want) => {
    expect(regionPixels(region, 100, 50)).toEqual(want)
  })
})
