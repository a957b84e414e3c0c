// SPDX-License-Identifier: GPL-3.0-or-later
// Rating, rejection and colour labels on the selection: the records change
// at once (every view shares them), the saves go to the backend in order,
// one at a time per frame, and then the selection may move on. A save that
// fails puts the frame back to what is on disk and tells the photographer.
import { ref, toRaw } from 'vue'
import { trigger, TriggerOpTypes } from '@vue/reactivity'
import * as culling from '../lib/culling.js'
import { advanceTarget } from '../lib/selection.js'
import { createSaveQueue } from '../lib/saveQueue.js'
import { progressPainter } from '../lib/progressPainter.js'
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

// A mark changes the plain records and then tells Vue which fields changed:
// a write through Vue's proxy costs a microsecond or two, which select-all
// on 50,000 frames turns into a long task, while telling costs next to
// nothing for the records no view shows. The saves carry the plain records.
function changeRecords(change, selected, diskMarks) {
  const records = selected.map(toRaw)
  diskMarks.remember(records)
  const saves = change(records)
  for (const save of saves) trigger(save.image, TriggerOpTypes.SET, save.kind)
  return saves
}

// Long enough to read, short enough not to stay in the way.
const failureShowsMs = 8000

// `advanceTo(position)` selects that frame of the filtered list alone;
// `clearSelection()` empties the selection when the filtered list is empty.
// `marksChanged()` is told after the records changed, before the advance.
// `outstandingSaves` counts the saves not answered yet. `saveFailure` holds
// the message about a failed save while it shows (null otherwise);
// `dismissSaveFailure()` hides it.
export function useMarks({ call, selectedImages, filteredImages, autoAdvance, marksChanged = () => {}, advanceTo, clearSelection }) {
  const outstandingSaves = ref(0)
  // Tens of thousands of saves answer one by one: the count is shown once
  // per animation frame.
  const countPainter = progressPainter((n) => (outstandingSaves.value = n))
  const saveQueue = createSaveQueue({ onOutstanding: countPainter.push })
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
  function sendSaves(saves, textsFor) {
    const tickets = new Map(saves.map((save) => [save, diskMarks.sending(save.image, save.kind)]))
    saveQueue.enqueueAll(
      saves,
      (save) => save.image.url,
      (save) => call(textsFor(save).method, save.image.url, save.value),
      (save, ok, answer) => {
        const texts = textsFor(save)
        const ticket = tickets.get(save)
        tickets.delete(save)
        if (ok) {
          diskMarks.saved(save.image, save.kind, save.value)
          console.log(texts.ok(save.image.url, save.value))
          return
        }
        console.error(texts.fail(save.image.url, answer))
        // The records are plain (see changeRecords): tell Vue what changed back.
        if (diskMarks.failed(save.image, save.kind, ticket)) {
          trigger(save.image, TriggerOpTypes.SET, save.kind)
          marksChanged()
        }
        reportFailure(answer)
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
    const saves = changeRecords(change, selected, diskMarks)
    marksChanged()
    sendSaves(saves, textsFor)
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
    outstandingSaves,
    saveFailure,
    dismissSaveFailure,
  }
}
