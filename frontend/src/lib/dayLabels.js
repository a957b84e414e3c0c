// SPDX-License-Identifier: GPL-3.0-or-later
// Capture dates as the page shows them. A date is the backend's
// "YYYY-MM-DD" text, or "" for frames without one.

export const NO_DATE_TEXT = 'Без даты'

// The day at local midnight, or null for a text that is not such a date.
export function parseDay(date) {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(date || '')
  if (!m) return null
  const day = new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]))
  // Rejects 2024-02-31 and the like rather than showing another day.
  if (day.getFullYear() !== Number(m[1]) || day.getMonth() !== Number(m[2]) - 1 || day.getDate() !== Number(m[3])) {
    return null
  }
  return day
}

export function formatFullDate(date) {
  if (!date) return NO_DATE_TEXT
  const day = parseDay(date)
  // An unexpected text is shown as it came rather than as a wrong day.
  if (!day) return date
  return day.toLocaleDateString('ru-RU', { dateStyle: 'full' })
}

function sameDay(a, b) {
  return a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate()
}

// Like formatFullDate, but today and yesterday (by `now`, the local clock)
// read "Сегодня" and "Вчера".
export function formatDayLabel(date, now = new Date()) {
  if (!date) return NO_DATE_TEXT
  const day = parseDay(date)
  if (day) {
    if (sameDay(day, now)) return 'Сегодня'
    const yesterday = new Date(now.getFullYear(), now.getMonth(), now.getDate() - 1)
    if (sameDay(day, yesterday)) return 'Вчера'
  }
  return formatFullDate(date)
}
