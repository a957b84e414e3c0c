// SPDX-License-Identifier: GPL-3.0-or-later
import { describe, expect, it } from 'vitest'
import { groupBursts } from './bursts.js'
import { filterImages, isFilterActive, toggleSavedFilters } from './imageFilter.js'

const frames = [
  { url: 'rej', rating: -1, label: '' },
  { url: 'rejRed', rating: -1, label: 'Red' },
  { url: 'zero', rating: 0, label: '' },
  { url: 'threeBlue', rating: 3, label: 'Blue' },
  { url: 'fiveRed', rating: 5, label: 'Red' },
]
const f = (rejectionMode, minRating, activeLabels, blownOnly = false, bestOfBurst = false) => ({
  rejectionMode,
  minRating,
  activeLabels,
  blownOnly,
  bestOfBurst,
})
const blown = (paths, rejectionMode = 'all') => ({ ...f(rejectionMode, 0, [], true), blownPaths: new Set(paths) })

describe('filterImages', () => {
  it.each([
    [f('all', 0, []), ['rej', 'rejRed', 'zero', 'threeBlue', 'fiveRed']],
    [f('exclude', 0, []), ['zero', 'threeBlue', 'fiveRed']],
    [f('only', 0, []), ['rej', 'rejRed']],
    [f('all', 3, []), ['threeBlue', 'fiveRed']],
    [f('only', 1, []), []],
    [f('all', 0, ['Red', 'Blue']), ['rejRed', 'threeBlue', 'fiveRed']],
    [f('exclude', 4, ['Red']), ['fiveRed']],
    [blown(['zero', 'rejRed', 'elsewhere']), ['rejRed', 'zero']],
    [blown(['zero', 'rejRed'], 'exclude'), ['zero']],
    [f('all', 0, [], true), []],
  ])('%o', (filters, want) => {
    expect(filterImages(frames, filters).map((x) => x.url)).toEqual(want)
  })

  it('reads no mark while the filters are neutral', () => {
    const watched = frames.map((x) => new Proxy(x, { get: (t, k) => (k === 'url' ? t[k] : (() => { throw new Error(`read ${String(k)}`) })()) }))
    expect(filterImages(watched, f('all', 0, [])).length).toBe(5)
  })
})

describe('filterImages with the best of each burst', () => {
  // rej, rejRed and zero are one burst (zero the sharpest), threeBlue and
  // fiveRed another (threeBlue the sharpest).
  const facts = new Map([
    ['rej', { captured: 0, score: 1 }],
    ['rejRed', { captured: 100, score: 2 }],
    ['zero', { captured: 200, score: 3 }],
    ['threeBlue', { captured: 9000, score: 9 }],
    ['fiveRed', { captured: 9500, score: 4 }],
  ])
  const bursts = groupBursts(frames, (img) => facts.get(img.url), 1000)
  it.each([
    [f('all', 0, [], false, true), ['zero', 'threeBlue']],
    // The best frame is the burst's, whatever the other filters hide.
    [f('exclude', 4, [], false, true), []],
    [f('all', 0, ['Blue'], false, true), ['threeBlue']],
    [f('all', 0, [], false), ['rej', 'rejRed', 'zero', 'threeBlue', 'fiveRed']],
  ])('%o', (filters, want) => {
    expect(isFilterActive(filters)).toBe(want.length < frames.length)
    expect(filterImages(frames, filters, (x) => x, bursts).map((x) => x.url)).toEqual(want)
  })
})

describe('toggleSavedFilters', () => {
  it('puts active filters aside and brings them back exactly', () => {
    const onlyBest = f('all', 0, [], false, true)
    const offBest = toggleSavedFilters(onlyBest, null)
    expect(isFilterActive(offBest.filters)).toBe(false)
    expect(toggleSavedFilters(offBest.filters, offBest.saved)).toEqual({ filters: onlyBest, saved: null })

    const active = f('exclude', 2, ['Blue', 'Red'], true)
    const off = toggleSavedFilters(active, null)
    expect(isFilterActive(off.filters)).toBe(false)
    const back = toggleSavedFilters(off.filters, off.saved)
    expect(back).toEqual({ filters: active, saved: null })
    expect(toggleSavedFilters(f('all', 0, []), null)).toBeNull()
    const blownAlone = toggleSavedFilters(f('all', 0, [], true), null)
    expect(blownAlone.saved.blownOnly).toBe(true)
    expect(blownAlone.filters.blownOnly).toBe(false)
  })
})

describe('filterImages with a reader', () => {
  it('tests the fields the reader gives and keeps the records themselves', () => {
    const wrapped = frames.map((fields) => ({ fields }))
    const got = filterImages(wrapped, f('exclude', 3, []), (w) => w.fields)
    expect(got).toEqual([wrapped[3], wrapped[4]])
  })
})
