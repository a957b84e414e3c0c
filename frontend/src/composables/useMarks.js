// Rating, rejection and colour labels on the selection: the records change
// at once (every view shares them), the saves go to the backend in order,
// one at a time per frame, and then the selection may move on. A save that
// fails puts the frame back to what is on disk and tells the photographer.
import { ref } from 'vue'
import * as culling from '../lib/culling.js'
import { advanceTarget } from '../lib/selection.js'
import { createSaveQueue } from '../lib/saveQueue.js'
import { createDiskMarks, saveFailureText } from '../lib/diskMarks.js'

const saveTexts = {
  rating: {
    method: 'SaveImageRating',
    ok: (path) => `Рейтинг для изображения ${path} сохранен`,
    fail: (path, err) => `Ошибка при сохранении рейтинга для изображения ${path}: ${err}`,
  },
  resetRating: {
    method: 'SaveImageRating',
    ok: (path) => `Рейтинг для изображения ${path} сброшен`,
    fail: (path, err) => `Ошибка при сбросе рейтинга для изображения ${path}: ${err}`,
  },
  label: {
    method: 'SaveImageLabel',
    ok: (path, label) => `Метка ${label || 'без цвета'} сохранена для ${path}`,
    fail: (path, err) => `Ошибка сохранения метки для ${path}: ${err}`,
  },
  clearLabel: {
    method: 'SaveImageLabel',
    ok: (path) => `Метка сброшена для ${path}`,
    fail: (path, err) => `Ошибка сброса метки для ${path}: ${err}`,
  },
}

// Long enough to read, short enough not to stay in the way.
const failureShowsMs = 8000

// `advanceTo(position)` selects that frame of the filtered list alone;
// `clearSelection()` empties the selection when the filtered list is empty.
// `saveFailure` holds the message about a failed save while it shows
// (null otherwise); `dismissSaveFailure()` hides it.
export function useMarks({ call, selectedImages, filteredImages, autoAdvance, advanceTo, clearSelection }) {
  const saveQueue = createSaveQueue()
  const diskMarks = createDiskMarks()
  const saveFailure = ref(null)

  let hideTimer = null

  // Once: while the message shows, more failures (a whole selection's) add
  // nothing to it.
  function reportFailure(err) {
    if (saveFailure.value !== null) return
    saveFailure.value = saveFailureText(err)
    hideTimer = setTimeout(dismissSaveFailure, failureShowsMs)
  }
  function dismissSaveFailure() {
    clearTimeout(hideTimer)
    hideTimer = null
    saveFailure.value = null
  }

  // One queue per frame, ratings and labels together: two calls in flight
  // run on separate server threads and may reach the sidecar in either
  // order, and each save rewrites the sidecar from what it reads.
  function sendSave({ kind, image, value }, texts) {
    const path = image.url
    const ticket = diskMarks.sending(image, kind)
    saveQueue
      .enqueue(path, () => call(texts.method, path, value))
      .then(
        () => {
          diskMarks.saved(image, kind, value)
          console.log(texts.ok(path, value))
        },
        (err) => {
          console.error(texts.fail(path, err))
          diskMarks.failed(image, kind, ticket)
          reportFailure(err)
        },
      )
  }

  function advanceAfterChange(anchorImage, anchorPosition) {
    if (!autoAdvance.value) return
    const target = advanceTarget(filteredImages.value, anchorImage, anchorPosition)
    if (target === -1) clearSelection()
    else advanceTo(target)
  }

  // The anchor of the advance is taken before anything changes.
  function mark(change, textsFor) {
    const selected = selectedImages.value
    if (selected.length === 0) return
    const anchorImage = selected[selected.length - 1]
    const anchorPosition = filteredImages.value.indexOf(anchorImage)
    diskMarks.remember(selected)
    for (const save of change(selected)) sendSave(save, textsFor(save))
    advanceAfterChange(anchorImage, anchorPosition)
  }

  const setRating = (n) => mark((imgs) => culling.setRating(imgs, n), () => saveTexts.rating)
  function resetRating() {
    if (selectedImages.value.length === 0) return
    console.log('Рейтинг сброшен')
    mark((imgs) => culling.setRating(imgs, 0), () => saveTexts.resetRating)
  }
  const toggleReject = () => mark(culling.toggleReject, (s) => saveTexts[s.kind])
  const setLabel = (label) => mark((imgs) => culling.setLabel(imgs, label), () => saveTexts.label)
  const clearLabel = () => mark(culling.clearLabel, () => saveTexts.clearLabel)
  // A label key: off when the first selected frame has it, else on.
  function toggleLabel(label) {
    if (selectedImages.value[0]?.label === label) clearLabel()
    else setLabel(label)
  }

  return {
    setRating,
    resetRating,
    toggleReject,
    setLabel,
    clearLabel,
    toggleLabel,
    saveFailure,
    dismissSaveFailure,
  }
}
