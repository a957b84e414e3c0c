// SPDX-License-Identifier: GPL-3.0-or-later
// The root's export state and the handlers the toolbar, the menu and the
// overlays call. The selection and the open folder are read when an export
// starts.
import { computed, reactive } from 'vue'
import { cancelSubfolder, confirmSubfolder, idleExport, saveExportSetting, startExport } from '../lib/exportFlow.js'

export function useExport({ call, on, selectedImages, currentFolder, copyXMP, showAfterExport }) {
  const exportState = reactive(idleExport())
  const deps = {
    call,
    on,
    selectedPaths: () => selectedImages.value.map((image) => image.url),
    currentFolder: () => currentFolder.value,
    alert: (text) => window.alert(text),
    wait: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
  }

  const start = (copyXMPValue, showAfterExportValue) =>
    startExport(exportState, copyXMPValue, showAfterExportValue, deps)

  return {
    exportState,
    exportTitle: computed(() => (exportState.progress.done ? 'Экспорт завершён' : 'Экспорт…')),
    startExport: start,
    // The menu's Export: only with a selection, with the current settings.
    // While another export is under way it does nothing.
    exportFromMenu() {
      if (selectedImages.value.length === 0) return
      start(copyXMP.value, showAfterExport.value)
    },
    confirmSubfolder: () => confirmSubfolder(exportState, deps),
    cancelSubfolder: () => cancelSubfolder(exportState),
    setCopyXMP: (value) => saveExportSetting(copyXMP, 'SetCopyXMP', value, call),
    setShowAfterExport: (value) => saveExportSetting(showAfterExport, 'SetShowAfterExport', value, call),
  }
}
