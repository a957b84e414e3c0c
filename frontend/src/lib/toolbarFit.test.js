// SPDX-License-Identifier: GPL-3.0-or-later
import { describe, expect, it } from 'vitest'
import { FIT_LEVELS, isCramped } from './toolbarFit.js'

describe('isCramped', () => {
  const roomy = { areaOverflow: 0, nameShown: 200, nameFull: 200 }
  it.each([
    ['everything fits', {}, false],
    ['the file area overflows', { areaOverflow: 12 }, true],
    ['a long name cut but still readable', { nameShown: 130, nameFull: 400 }, false],
    ['a long name cut below readable', { nameShown: 90, nameFull: 400 }, true],
    ['a short name shown whole', { nameShown: 60, nameFull: 60 }, false],
    ['a short name cut', { nameShown: 40, nameFull: 60 }, true],
    ['no name at all', { nameShown: 0, nameFull: 0 }, false],
    ['sub-pixel rounding', { areaOverflow: 0.4, nameShown: 119.7, nameFull: 120 }, false],
  ])('%s', (_, measured, want) => {
    expect(isCramped({ ...roomy, ...measured })).toBe(want)
  })

  it('folds the breadcrumb before it shrinks the filter button', () => {
    const first = FIT_LEVELS.findIndex((l) => l.tailCount < FIT_LEVELS[0].tailCount)
    const filter = FIT_LEVELS.findIndex((l) => l.compactFilter)
    expect(first).toBeGreaterThan(0)
    expect(filter).toBeGreaterThan(first)
    expect(FIT_LEVELS.every((l) => l.tailCount >= 1)).toBe(true)
    // The viewer's switches fold before the filter shrinks, and stay folded.
    const tools = FIT_LEVELS.findIndex((l) => l.compactViewTools)
    expect(tools).toBeGreaterThan(first)
    expect(tools).toBeLessThan(filter)
    expect(FIT_LEVELS.slice(tools).every((l) => l.compactViewTools)).toBe(true)
  })
})
