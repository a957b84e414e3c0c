// SPDX-License-Identifier: GPL-3.0-or-later
import { describe, expect, it } from 'vitest'
import { blownScanNote, filterSummary, isFilterActive, nextMinRating, toggleLabel } from './filterPanel.js'

const f = (rejectionMode = 'all', minRating = 0, activeLabels = [], blownOnly = false, bestOfBurst = false) => ({
  rejectionMode,
  minRating,
  activeLabels,
  blownOnly,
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
    [f('all', 0, [], true), 'С пересветами', true],
    [f('exclude', 0, [], true), 'С пересветами · Без отклонённых', true],
    [f('all', 0, [], false, true), 'Лучшие в сериях', true],
    [f('exclude', 2, [], false, true), 'Лучшие в сериях · Без отклонённых · ≥ 2★', true],
    [f('all', 0, [], true, true), 'Лучшие в сериях · С пересветами', true],
  ])('%o reads %s', (filters, text, active) => {
    expect(filterSummary(filters)).toBe(text)
    expect(isFilterActive(filters)).toBe(active)
  })
})

describe('highlight scan note', () => {
  it.each([
    [{ current: 0, total: 0, found: 0 }, ''],
    [{ current: 3, total: 40, found: 1 }, 'Проверено 3 из 40'],
    [{ current: 40, total: 40, found: 7 }, 'Найдено: 7'],
  ])('%o reads %s', (state, text) => {
    expect(blownScanNote(state)).toBe(text)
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
