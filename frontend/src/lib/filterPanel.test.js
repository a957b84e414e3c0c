import { describe, expect, it } from 'vitest'
import { filterSummary, isFilterActive, nextMinRating, toggleLabel } from './filterPanel.js'

const f = (rejectionMode = 'all', minRating = 0, activeLabels = [], bestOfBurst = false) => ({
  rejectionMode,
  minRating,
  activeLabels,
  bestOfBurst,
})

describe('filter button summary', () => {
  it.each([
    [f(), 'Фильтры', false],
    [f('exclude'), 'Без отклонённых', true],
    [f('only'), 'Отклонённые', true],
    [f('all', 4), '≥ 4★', true],
    [f('all', 0, ['Red']), '1 цвет. меток', true],
    [f('exclude', 3, ['Red', 'Blue']), 'Без отклонённых · ≥ 3★ · 2 цвет. меток', true],
    [f('only', 1, ['Red', 'Blue', 'Green', 'Yellow', 'Purple']), 'Отклонённые · ≥ 1★ · 5 цвет. меток', true],
    [f('all', 0, [], true), 'Лучшие в сериях', true],
    [f('exclude', 2, [], true), 'Лучшие в сериях · Без отклонённых · ≥ 2★', true],
  ])('%o reads %s', (filters, text, active) => {
    expect(filterSummary(filters)).toBe(text)
    expect(isFilterActive(filters)).toBe(active)
  })
})

describe('filter panel choices', () => {
  it('the same star clears the minimum; labels toggle keeping their order', () => {
    expect(nextMinRating(3, 3)).toBe(0)
    expect(nextMinRating(3, 4)).toBe(4)
    expect(nextMinRating(0, 1)).toBe(1)
    expect(toggleLabel(['Blue'], 'Red')).toEqual(['Blue', 'Red'])
    expect(toggleLabel(['Blue', 'Red', 'Green'], 'Red')).toEqual(['Blue', 'Green'])
  })
})
