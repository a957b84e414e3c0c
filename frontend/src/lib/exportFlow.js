// SPDX-License-Identifier: GPL-3.0-or-later
// The export flow: ask for the destination, offer a subfolder when the user
// picked the open folder itself, copy with a progress overlay, report a
// failure in a blocking alert. These functions change a plain state object
// (the root makes it reactive); `deps` brings what the flow needs from the
// root and the page:
//   call, on            the backend (bridge.js)
//   selectedPaths()     the selection's paths, in selection order
//   currentFolder()     the open folder
//   alert(text)         the blocking alert
//   wait(ms)            a timer
//
// One export at a time: from the destination dialog until the overlay has
// gone, another start (the menu's Export while one runs) is ignored, so no
// export can end another's progress subscription or overlay.
import { userErrorMessage } from './userErrors.js'
import { DEFAULT_SUBFOLDER_NAME, isValidSubfolderName, subfolderDestination } from './exportDestination.js'

export const DONE_OVERLAY_MS = 1200

function idleProgress() {
  return { active: false, done: false, current: 0, total: 0, percent: 0, currentFile: '' }
}

export function idleExport() {
  return {
    busy: false,
    lastExportFolder: '',
    progress: idleProgress(),
    pendingExport: null,
    isSubfolderDialogVisible: false,
    subfolderName: DEFAULT_SUBFOLDER_NAME,
  }
}

export function progressPercent(current, total) {
  return total > 0 ? Math.round((current / total) * 100) : 0
}

// Returns false when another export is under way and this one did not start.
export async function startExport(state, copyXMPValue, showAfterExportValue, deps) {
  if (state.busy) return false
  state.busy = true
  let destDir
  try {
    destDir = await deps.call('OpenExportDialog', { DefaultDirectory: state.lastExportFolder })
  } catch (err) {
    console.error('Ошибка выбора папки для экспорта:', err)
    state.busy = false
    return true
  }
  if (!destDir) {
    state.busy = false
    return true
  }
  if (destDir === deps.currentFolder()) {
    state.subfolderName = DEFAULT_SUBFOLDER_NAME
    state.pendingExport = { destDir, copyXMPValue, showAfterExportValue }
    state.isSubfolderDialogVisible = true
    return true
  }
  await runExport(state, destDir, copyXMPValue, showAfterExportValue, deps)
  return true
}

export async function confirmSubfolder(state, deps) {
  const name = (state.subfolderName || '').trim()
  if (!isValidSubfolderName(name)) return
  const pending = state.pendingExport
  if (!pending) return
  state.pendingExport = null
  state.isSubfolderDialogVisible = false
  await runExport(
    state,
    subfolderDestination(pending.destDir, name),
    pending.copyXMPValue,
    pending.showAfterExportValue,
    deps,
  )
}

export function cancelSubfolder(state) {
  if (!state.pendingExport) return
  state.pendingExport = null
  state.isSubfolderDialogVisible = false
  state.busy = false
}

async function runExport(state, destDir, copyXMPValue, showAfterExportValue, deps) {
  state.busy = true
  state.lastExportFolder = destDir
  const paths = deps.selectedPaths()
  state.progress = { ...idleProgress(), active: true, total: paths.length }
  const end = deps.on('export:progress', (p) => {
    if (!p) return
    state.progress.current = p.current
    state.progress.total = p.total
    state.progress.currentFile = p.fileName || ''
    state.progress.percent = progressPercent(p.current, p.total)
  })
  try {
    await deps.call('ExportFiles', paths, destDir, copyXMPValue)
  } catch (err) {
    end()
    console.error('Ошибка экспорта:', err)
    deps.alert(userErrorMessage('export', err))
    state.progress = idleProgress()
    state.busy = false
    return
  }
  end()
  // The last progress events may still be on their way: the copy is complete.
  state.progress.current = state.progress.total
  state.progress.percent = 100
  state.progress.done = true
  if (showAfterExportValue) {
    try {
      await deps.call('RevealFile', destDir)
    } catch (err) {
      console.error(`Не удалось показать папку ${destDir}:`, err)
    }
  }
  await deps.wait(DONE_OVERLAY_MS)
  state.progress = idleProgress()
  state.busy = false
}

// A switch of the export panel: the mirror changes at once and returns to its
// previous value when the backend cannot store it (unless the user has
// switched it again meanwhile).
export async function saveExportSetting(mirror, method, value, call) {
  const previous = mirror.value
  mirror.value = value
  try {
    await call(method, value)
  } catch (err) {
    if (mirror.value === value) mirror.value = previous
    console.error('Ошибка сохранения настройки экспорта:', err)
  }
}
