// SPDX-License-Identifier: GPL-3.0-or-later
import { describe, expect, it } from 'vitest'
import { formatDayLabel, formatFullDate, parseDay } from './dayLabels.js'

describe('formatFullDate', () => {
  it.each([
    ['2024-05-01', 'среда, 1 мая 2024 г.'],
    ['2023-12-31', 'воскресенье, 31 декабря 2023 г.'],
    ['', 'Без даты'],
    [undefined, 'Без даты'],
    ['2024-02-31', '2024-02-31'],
    ['someday', 'someday'],
  ])('%j -> %s', (date, text) => {
    expect(formatFullDate(date)).toBe(text)
  })

  it('reads the day at local midnight', () => {
    const d = parseDay('2024-03-31')
    expect([d.getFullYear(), d.getMonth(), d.getDate(), d.getHours()]).toEqual([2024, 2, 31, 0])
  })
})

describe('formatDayLabel', () => {
  // Fixed clocks late in the evening and early in the morning, and one across a year.
  it.each([
    [new Date(2024, 4, 1, 23, 59), '2024-05-01', 'Сегодня'],
    [new Date(2024, 4, 1, 0, 1), '2024-04-30', 'Вчера'],
    [new Date(2024, 4, 1, 12), '2024-04-29', 'понедельник, 29 апреля 2024 г.'],
    [new Date(2024, 4, 1, 12), '2024-05-02', 'четверг, 2 мая 2024 г.'],
    [new Date(2025, 0, 1, 8), '2024-12-31', 'Вчера'],
    [new Date(2024, 2, 1, 8), '2024-02-29', 'Вчера'],
    [new Date(2024, 4, 1, 12), '', 'Без даты'],
  ])('at %s, %j reads %s', (now, date, text) => {
    expect(formatDayLabel(date, now)).toBe(text)
  })
})
