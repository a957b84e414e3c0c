// SPDX-License-Identifier: GPL-3.0-or-later
// Moving between folders: a folder picked in the dialog or on the
// breadcrumb, and back and forward through the history. Every move asks for
// the capture date first; a cancelled (or failed) choice changes nothing.
// Then the filters are reset and the folder is listed.
//
// deps:
//   history                 { folderHistory, historyIndex } (reactive, owned by the root)
//   chooseDate(folder)      the capture-date choice: { group } or null
//   resetFilters()
//   loadFolder(folder, group)
import { canGoBack, canGoForward, recordVisit } from './history.js'

export function createFolderNavigation(deps) {
  const { history } = deps

  // A new visit: the folder dialog's choice or a breadcrumb jump.
  async function visit(folder) {
    const answer = await deps.chooseDate(folder)
    if (!answer) return false
    deps.resetFilters()
    Object.assign(history, recordVisit(history, folder))
    await deps.loadFolder(folder, answer.group)
    return true
  }

  async function step(delta) {
    const from = history.historyIndex
    const to = from + delta
    const target = history.folderHistory[to]
    const answer = await deps.chooseDate(target)
    // A newer move supersedes this one (its choice then answers cancelled).
    if (!answer || history.historyIndex !== from) return false
    history.historyIndex = to
    deps.resetFilters()
    await deps.loadFolder(target, answer.group)
    return true
  }

  return {
    visit,
    goBack: () => (canGoBack(history) ? step(-1) : Promise.resolve(false)),
    goForward: () => (canGoForward(history) ? step(1) : Promise.resolve(false)),
  }
}
