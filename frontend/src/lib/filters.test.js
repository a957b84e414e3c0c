import { describe, expect, it } from 'vitest'
import {
  filterImages,
  filterSummary,
  isFilterActive,
  nextMinRating,
  toggleLabel,
  toggleSavedFilters,
} from './filters.js'

const frame = (name, rating, label = '') => ({ name, rating, label })
const frames = [
  frame('rej', -1),
  frame('rejRed', -1, 'Red'),
  frame('none', 0),
  frame('two', 2, 'Blue'),
  frame('three', 3, 'Red'),
  frame('five', 5, 'Green'),
]
const f = (rejectionMode = 'all', minRating = 0, activeLabels = []) => ({ rejectionMode, minRating, activeLabels })
const names = (list) => list.map((i) => i.name)

describe('filterImages', () => {
  it.each([
    ['neutral keeps everything', f(), ['rej', 'rejRed', 'none', 'two', 'three', 'five']],
    ['exclude drops rejected', f('exclude'), ['none', 'two', 'three', 'five']],
    ['only keeps rejected', f('only'), ['rej', 'rejRed']],
    ['a minimum drops rejected and lower', f('all', 3), ['three', 'five']],
    ['only with a minimum is empty', f('only', 1), []],
    ['labels drop unlabelled frames', f('all', 0, ['Red', 'Blue']), ['rejRed', 'two', 'three']],
    ['all three together', f('exclude', 2, ['Red']), ['three']],
  ])('%s', (_, filters, expected) => {
    expect(names(filterImages(frames, filters))).toEqual(expected)
  })

  it('returns the same records in the backend order', () => {
    const out = filterImages(frames, f('exclude'))
    expect(out[0]).toBe(frames[2])
    expect(filterImages(frames, f())).not.toBe(frames)
  })
})

describe('filter summary and state', () => {
  it.each([
    [f(), 'Фильтры', false],
    [f('exclude'), 'Без отклонённых', true],
    [f('only'), 'Отклонённые', true],
    [f('all', 4), '≥ 4★', true],
    [f('all', 0, ['Red']), '1 цвет. меток', true],
    [f('exclude', 3, ['Red', 'Blue']), 'Без отклонённых · ≥ 3★ · 2 цвет. меток', true],
  ])('%o reads %s', (filters, text, active) => {
    expect(filterSummary(filters)).toBe(text)
    expect(isFilterActive(filters)).toBe(active)
  })

  it('the same star clears the minimum; labels toggle keeping their order', () => {
    expect(nextMinRating(3, 3)).toBe(0)
    expect(nextMinRating(3, 4)).toBe(4)
    expect(nextMinRating(0, 1)).toBe(1)
    expect(toggleLabel(['Blue'], 'Red')).toEqual(['Blue', 'Red'])
    expect(toggleLabel(['Blue', 'Red', 'Green'], 'Red')).toEqual(['Blue', 'Green'])
  })
})

describe('toggleSavedFilters', () => {
  it('puts active filters aside and restores them exactly, label order included', () => {
    const labels = ['Purple', 'Red']
    const start = { ...f('exclude', 2, labels), savedFilters: null }
    const cleared = toggleSavedFilters(start)
    expect(cleared).toEqual({ ...f(), savedFilters: { rejectionMode: 'exclude', minRating: 2, labels: ['Purple', 'Red'] } })
    // The saved list is a copy: changing the live one later does not touch it.
    labels.push('Blue')
    expect(cleared.savedFilters.labels).toEqual(['Purple', 'Red'])

    const restored = toggleSavedFilters(cleared)
    expect(restored).toEqual({ ...f('exclude', 2, ['Purple', 'Red']), savedFilters: null })
  })

  it('does nothing with neutral filters and nothing saved', () => {
    expect(toggleSavedFilters({ ...f(), savedFilters: null })).toBeNull()
  })

  it('restores saved filters even when others are active now, and a missing mode as "all"', () => {
    const next = toggleSavedFilters({ ...f('only'), savedFilters: { minRating: 5, labels: [] } })
    expect(next).toEqual({ ...f('all', 5), savedFilters: null })
  })
})
