// The root's filter state: the three filters, the filters put aside by the
// toggle key, and the reset before every folder load.
import { computed, ref, watch } from 'vue'
import { filterImages, isFilterActive, neutralFilters, toggleSavedFilters } from '../lib/filters.js'

// `onActivated` runs when the filters turn from neutral to active.
export function useFilters({ onActivated } = {}) {
  const rejectionMode = ref('all')
  const minRating = ref(0)
  const activeLabels = ref([])
  const savedFilters = ref(null)

  const filterRecord = computed(() => ({
    rejectionMode: rejectionMode.value,
    minRating: minRating.value,
    activeLabels: activeLabels.value,
  }))
  const filterActive = computed(() => isFilterActive(filterRecord.value))
  watch(filterActive, (now, before) => {
    if (now && !before && onActivated) onActivated()
  })

  function setFilters(f) {
    rejectionMode.value = f.rejectionMode
    minRating.value = f.minRating
    activeLabels.value = f.activeLabels
  }

  // Leaves `savedFilters` alone: the key may bring back filters saved in
  // another folder.
  function resetFilters() {
    setFilters(neutralFilters())
  }

  function toggleSaved() {
    const next = toggleSavedFilters({ ...filterRecord.value, savedFilters: savedFilters.value })
    if (!next) return
    setFilters(next)
    savedFilters.value = next.savedFilters
  }

  return {
    rejectionMode,
    minRating,
    activeLabels,
    savedFilters,
    filterActive,
    resetFilters,
    toggleSavedFilters: toggleSaved,
    applyFilters: (images) => filterImages(images, filterRecord.value),
  }
}
