// SPDX-License-Identifier: GPL-3.0-or-later
// What the page says about its own state: the viewer's message when it has
// nothing to show, and the notes about selected frames a filter hides (they
// still take marks and are exported, so the user must be able to see them).
import { formatFrameCount } from './frameCount.js'
import { labels } from './culling.js'

// The viewer's message when the strip has nothing to pick from, or null (it
// shows frames, its start screen, or waits for a click in the strip).
// `total` frames listed, `shown` of them pass the filters; `listError` is
// the sentence of a failed listing.
export function viewerMessage({ hasOpenFolder, loading, listError, total, shown }) {
  if (!hasOpenFolder || loading) return null
  if (listError) return { title: listError, hint: '' }
  if (total === 0) return { title: 'В этой папке нет фотографий', hint: 'Откройте другую папку или вернитесь назад.' }
  if (shown === 0) return { title: 'Ни один кадр не подходит под фильтры', hint: 'Измените фильтры или сбросьте их.' }
  return null
}

// The hidden frames: "скрытый" after 1, 21 … (not 11), else "скрытых".
function hiddenWord(n) {
  return n % 10 === 1 && n % 100 !== 11 ? 'скрытый' : 'скрытых'
}

// "2 кадра, скрытых фильтром"
export function hiddenFrames(n) {
  return `${formatFrameCount(n)}, ${hiddenWord(n)} фильтром`
}

// The toolbar's short note and its full text on hover; null with none hidden.
export function hiddenSelectionNote(n) {
  if (n <= 0) return null
  return {
    short: `+${n} скрыто`,
    full: `Выбрано ещё ${hiddenFrames(n)}: они тоже получают оценки и метки и будут экспортированы.`,
  }
}

// The export panel's line about them; empty with none hidden.
export function exportHiddenNote(n) {
  return n > 0 ? `Из них скрыто фильтром: ${formatFrameCount(n)}` : ''
}

const labelNames = new Map(labels.map((l) => [l.value, l.title.split(' ')[0].toLowerCase()]))

// After a mark key, when none of the frames it changed is in view: what it
// did and to how many. `action` and `arg` as the key map gives them.
export function hiddenMarkNotice(action, arg, n) {
  let what
  if (action === 'rating') what = arg > 0 ? `Рейтинг ${arg}★ поставлен` : 'Рейтинг снят'
  else if (action === 'reject') what = 'Отметка «отклонён» изменена'
  else if (action === 'label') what = `Метка «${labelNames.get(arg) ?? arg}» изменена`
  else if (action === 'clear-label') what = 'Метка снята'
  else return null
  return `${what}: ${hiddenFrames(n)}`
}
