// The three filters of the filmstrip (rejection, minimum rating, colour
// labels) as plain functions of a filter record
// { rejectionMode, minRating, activeLabels }.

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

export const REJECTED = -1

export function neutralFilters() {
  return { rejectionMode: 'all', minRating: 0, activeLabels: [] }
}

export function isFilterActive({ rejectionMode, minRating, activeLabels }) {
  return rejectionMode !== 'all' || minRating > 0 || activeLabels.length > 0
}

export function passesFilters(image, { rejectionMode, minRating, activeLabels }) {
  if (rejectionMode === 'exclude' && image.rating === REJECTED) return false
  if (rejectionMode === 'only' && image.rating !== REJECTED) return false
  // A minimum also drops rejected frames: their rating is -1.
  if (minRating > 0 && image.rating < minRating) return false
  if (activeLabels.length > 0 && !activeLabels.includes(image.label)) return false
  return true
}

// Keeps the backend's order: the page never sorts.
export function filterImages(images, filters) {
  if (!isFilterActive(filters)) return images.slice()
  return images.filter((image) => passesFilters(image, filters))
}

export function filterSummary({ rejectionMode, minRating, activeLabels }) {
  const parts = []
  if (rejectionMode === 'exclude') parts.push('Без отклонённых')
  if (rejectionMode === 'only') parts.push('Отклонённые')
  if (minRating > 0) parts.push(`≥ ${minRating}★`)
  if (activeLabels.length > 0) parts.push(`${activeLabels.length} цвет. меток`)
  return parts.length > 0 ? parts.join(' · ') : 'Фильтры'
}

// The star that equals the current minimum clears it.
export function nextMinRating(current, star) {
  return star === current ? 0 : star
}

// Chosen labels keep the order in which they were chosen.
export function toggleLabel(activeLabels, label) {
  return activeLabels.includes(label) ? activeLabels.filter((l) => l !== label) : [...activeLabels, label]
}

// The key that puts active filters aside and brings them back. Takes the
// current { rejectionMode, minRating, activeLabels, savedFilters } and
// returns the next one; with neutral filters and nothing saved it returns
// null (nothing to do).
export function toggleSavedFilters({ rejectionMode, minRating, activeLabels, savedFilters }) {
  if (savedFilters) {
    return {
      rejectionMode: savedFilters.rejectionMode || 'all',
      minRating: savedFilters.minRating || 0,
      activeLabels: [...(savedFilters.labels || [])],
      savedFilters: null,
    }
  }
  if (!isFilterActive({ rejectionMode, minRating, activeLabels })) return null
  return {
    ...neutralFilters(),
    savedFilters: { rejectionMode, minRating, labels: [...activeLabels] },
  }
}
