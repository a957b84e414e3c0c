// SPDX-License-Identifier: GPL-3.0-or-later
// What the filter button shows and the choices its panel reports. The
// filters themselves (the predicate, the saved-filter toggle) are in
// imageFilter.js.
import { isFilterActive } from './imageFilter.js'

export const REJECTION_OPTIONS = [
  { value: 'all', text: 'Все' },
  { value: 'exclude', text: 'Без отклонённых' },
  { value: 'only', text: 'Отклонённые' },
]

export const FILTER_LABEL_OPTIONS = [
  { label: 'Red', title: 'Красная', color: '#E05252' },
  { label: 'Yellow', title: 'Жёлтая', color: '#D4B800' },
  { label: 'Green', title: 'Зелёная', color: '#5BAD5B' },
  { label: 'Blue', title: 'Синяя', color: '#4B8FCC' },
  { label: 'Purple', title: 'Фиолетовая', color: '#9B5BD4' },
]

export { isFilterActive }

export const BEST_OF_BURST_TEXT = 'только лучшие в серии'

export function filterSummary({ rejectionMode, minRating, activeLabels, blownOnly = false, bestOfBurst = false }) {
  const parts = []
  if (bestOfBurst) parts.push('Лучшие в сериях')
  if (blownOnly) parts.push('С пересветами')
  if (rejectionMode === 'exclude') parts.push('Без отклонённых')
  if (rejectionMode === 'only') parts.push('Отклонённые')
  if (minRating > 0) parts.push(`≥ ${minRating}★`)
  if (activeLabels.length > 0) parts.push(`${activeLabels.length} цвет. меток`)
  return parts.length > 0 ? parts.join(' · ') : 'Фильтры'
}

// The highlight scan's progress under the "с пересветами" switch: how many
// frames are checked while it runs, how many it found once done.
export function blownScanNote({ current, total, found }) {
  if (total === 0) return ''
  if (current < total) return `Проверено ${current} из ${total}`
  return `Найдено: ${found}`
}

// The star that equals the current minimum clears it.
export function nextMinRating(current, star) {
  return star === current ? 0 : star
}

// Chosen labels keep the order in which they were chosen.
export function toggleLabel(activeLabels, label) {
  return activeLabels.includes(label) ? activeLabels.filter((l) => l !== label) : [...activeLabels, label]
}
