// SPDX-License-Identifier: GPL-3.0-or-later
// Which frames the strip shows. Only the fields that an active filter tests
// are read, so that with neutral filters a rating change does not make the
// reactive list recompute (and the strip re-render).

import { bestOfBursts } from './bursts.js'

export const neutralFilters = Object.freeze({
  rejectionMode: 'all',
  minRating: 0,
  activeLabels: [],
  blownOnly: false,
  bestOfBurst: false,
})

export function isFilterActive({ rejectionMode, minRating, activeLabels, blownOnly = false, bestOfBurst = false }) {
  return rejectionMode !== 'all' || minRating > 0 || activeLabels.length > 0 || blownOnly || bestOfBurst
}

// `read(img)` gives the object whose fields are tested; the page passes
// Vue's toRaw, so that a filter over tens of thousands of records does not
// subscribe to each of them (the page recomputes after every mark instead).
// With `blownOnly`, only the frames in `blownPaths` (the highlight scan's
// finds so far) pass. `bursts` (groupBursts' map) serves "only the best of
// each burst", which keeps a frame by its burst, so it is applied to the
// whole list first.
export function filterImages(
  images,
  { rejectionMode, minRating, activeLabels, blownOnly = false, blownPaths = null, bestOfBurst = false },
  read = (img) => img,
  bursts = null,
) {
  if (bestOfBurst && bursts) images = bestOfBursts(images, bursts)
  const tests = []
  if (rejectionMode === 'exclude') tests.push((img) => img.rating !== -1)
  else if (rejectionMode === 'only') tests.push((img) => img.rating === -1)
  if (minRating > 0) tests.push((img) => img.rating >= minRating)
  if (activeLabels.length > 0) {
    const labels = new Set(activeLabels)
    tests.push((img) => labels.has(img.label))
  }
  if (blownOnly) {
    const blown = blownPaths || new Set()
    tests.push((img) => blown.has(img.url))
  }
  if (tests.length === 0) return images.slice()
  return images.filter((img) => {
    const fields = read(img)
    return tests.every((t) => t(fields))
  })
}

// The backslash key: put active filters aside, or bring saved ones back.
// Returns the new { filters, saved }, or null when nothing changes.
export function toggleSavedFilters(filters, saved) {
  if (saved) {
    return {
      filters: {
        rejectionMode: saved.rejectionMode || 'all',
        minRating: saved.minRating,
        activeLabels: [...saved.labels],
        blownOnly: !!saved.blownOnly,
        bestOfBurst: !!saved.bestOfBurst,
      },
      saved: null,
    }
  }
  if (!isFilterActive(filters)) return null
  return {
    filters: { ...neutralFilters, activeLabels: [] },
    saved: {
      rejectionMode: filters.rejectionMode,
      minRating: filters.minRating,
      labels: [...filters.activeLabels],
      blownOnly: !!filters.blownOnly,
      bestOfBurst: !!filters.bestOfBurst,
    },
  }
}
