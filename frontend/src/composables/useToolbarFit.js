// SPDX-License-Identifier: GPL-3.0-or-later
// Measures the toolbar's file area and takes the give-way steps of
// lib/toolbarFit.js one at a time until it fits, each time the window or
// what the toolbar shows changes.
import { computed, nextTick, onBeforeUnmount, onMounted, ref, watch } from 'vue'
import { FIT_LEVELS, isCramped, READABLE_NAME_PX, MIN_FOLDER_PX } from '../lib/toolbarFit.js'

export function useToolbarFit(toolbarRef, source) {
  const level = ref(0)
  // The last step: the open folder's name is cut to this width (px).
  const folderMax = ref(null)
  let run = 0
  let observer = null

  function measured() {
    const area = toolbarRef.value?.querySelector('.selected-file')
    if (!area) return null
    const name = area.querySelector('.selected-filename')
    return {
      area,
      areaOverflow: area.scrollWidth - area.clientWidth,
      nameShown: name ? name.clientWidth : 0,
      nameFull: name ? name.scrollWidth : 0,
    }
  }

  // From the widest form down; a newer run stops an older one.
  async function fit() {
    const mine = ++run
    level.value = 0
    folderMax.value = null
    await nextTick()
    let m = measured()
    while (mine === run && m && isCramped(m) && level.value < FIT_LEVELS.length - 1) {
      level.value += 1
      await nextTick()
      m = measured()
    }
    if (mine !== run || !m || !isCramped(m)) return
    // Still short: the open folder's name gives up what the file name lacks.
    const current = m.area.querySelector('.bc__seg--current')
    if (!current) return
    const lack = Math.max(m.areaOverflow, Math.min(m.nameFull, READABLE_NAME_PX) - m.nameShown)
    folderMax.value = Math.max(MIN_FOLDER_PX, Math.floor(current.getBoundingClientRect().width - lack - 1))
  }

  watch(source, fit, { flush: 'post' })
  onMounted(() => {
    let lastWidth = -1
    observer = new ResizeObserver(() => {
      const width = toolbarRef.value?.clientWidth ?? 0
      if (width !== lastWidth) {
        lastWidth = width
        fit()
      }
    })
    if (toolbarRef.value) observer.observe(toolbarRef.value)
    fit()
    // Text widths change once the page's font has loaded.
    document.fonts?.ready.then(fit)
  })
  onBeforeUnmount(() => observer?.disconnect())

  return computed(() => ({ ...FIT_LEVELS[level.value], folderMax: folderMax.value }))
}
