// SPDX-License-Identifier: GPL-3.0-or-later
// The root's folder history and capture-date choice, and the moves between
// folders that use them: a folder from the dialog, a breadcrumb jump, back
// and forward. `loadFolder(folder, group)` lists the folder (or the group's
// day); `resetFilters()` runs before every load.
import { computed, reactive, shallowReactive } from 'vue'
import { cancelDate, chooseCaptureDate, confirmDate, highlightDate, idleDateChoice } from '../lib/dateChoice.js'
import { createFolderNavigation } from '../lib/folderNavigation.js'
import { canGoBack, canGoForward, emptyHistory } from '../lib/history.js'
import { userErrorMessage } from '../lib/userErrors.js'

// `notify(text)` tells the user why something failed. `callLarge` makes the
// calls whose answers may be large (every frame of a folder by day).
export function useFolderNavigation({ call, callLarge = call, loadFolder, resetFilters, currentFolder, notify = () => {} }) {
  const history = reactive(emptyHistory())
  // Shallow: the groups of a large folder hold every frame, and are only read.
  const dateChoice = shallowReactive(idleDateChoice())
  const nav = createFolderNavigation({
    history,
    chooseDate: (folder) => chooseCaptureDate(dateChoice, folder, callLarge),
    resetFilters,
    loadFolder,
  })

  // The open folder, or `path` (a breadcrumb segment), in the file manager.
  async function revealFolder(path) {
    const folder = typeof path === 'string' && path ? path : currentFolder.value
    if (!folder) return
    try {
      await call('RevealFile', folder)
    } catch (err) {
      console.error(`Не удалось показать папку ${folder}:`, err)
      notify(userErrorMessage('reveal-folder', err))
    }
  }

  return {
    history,
    dateChoice,
    canGoBack: computed(() => canGoBack(history)),
    canGoForward: computed(() => canGoForward(history)),
    visitFolder: nav.visit,
    navigateToFolder: nav.visit,
    goBack: nav.goBack,
    goForward: nav.goForward,
    revealFolder,
    highlightDate: (date) => highlightDate(dateChoice, date),
    confirmDate: () => confirmDate(dateChoice),
    cancelDate: () => cancelDate(dateChoice),
  }
}
