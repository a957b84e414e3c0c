// SPDX-License-Identifier: GPL-3.0-or-later
import { describe, expect, it } from 'vitest'
import { doubleClickZoom, toggleZoom, wheelZoom, zoomInStep, zoomOutStep } from './zoom.js'

describe('zoom steps', () => {
  it.each([
    // zoom, "+", "-", double click, wheel in, wheel out
    [1, 2, 1, 2, 1.25, 1],
    [2, 4, 1, 4, 3, 1.75],
    [4, 8, 2, 8, 5, 3],
    [8, 8, 4, 1, 8, 7],
    // wheel-only levels go to the nearest key level in the key's direction
    [1.5, 2, 1, 2, 1.75, 1.25],
    [3, 4, 2, 4, 4, 2],
    [7, 8, 4, 8, 8, 6],
  ])('at %f', (z, plus, minus, dbl, wheelIn, wheelOut) => {
    expect([zoomInStep(z), zoomOutStep(z), doubleClickZoom(z), wheelZoom(z, 'in'), wheelZoom(z, 'out')]).toEqual([
      plus,
      minus,
      dbl,
      wheelIn,
      wheelOut,
    ])
  })

  it('toggles with Z between 100 % and the remembered level', () => {
    let s = { zoom: 4, savedZoom: 1 }
    s = toggleZoom(s.zoom, s.savedZoom)
    expect(s).toEqual({ zoom: 1, savedZoom: 4 })
    s = toggleZoom(s.zoom, s.savedZoom)
    expect(s).toEqual({ zoom: 4, savedZoom: 4 })
    expect(toggleZoom(1, 1)).toEqual({ zoom: 1, savedZoom: 1 })
  })
})
