// SPDX-License-Identifier: GPL-3.0-or-later
// The culling key map. The first matching row wins; the order matters
// (Cmd+ArrowLeft is Home, not a step). Returns null when the key is not the
// page's, else { action, arg?, preventDefault }.
import { labels } from './culling.js'

const labelByKey = new Map(labels.flatMap((l) => l.keys.map((k) => [k, l.value])))

// Latin letter and the Cyrillic one on the same key of a Russian layout.
const viewSwitchByKey = new Map([
  ['l', 'toggle-keep-zoom'],
  ['д', 'toggle-keep-zoom'],
  ['f', 'toggle-peaking'],
  ['а', 'toggle-peaking'],
  ['h', 'toggle-histogram'],
  ['р', 'toggle-histogram'],
  ['k', 'toggle-clipping'],
  ['л', 'toggle-clipping'],
  ['j', 'toggle-histogram-source'],
  ['о', 'toggle-histogram-source'],
])

export function isTextField(target) {
  if (!target || !target.tagName) return false
  if (target.tagName === 'TEXTAREA' || target.isContentEditable) return true
  if (target.tagName !== 'INPUT') return false
  const nonText = ['checkbox', 'radio', 'button', 'submit', 'reset', 'range', 'color', 'file', 'image']
  return !nonText.includes((target.type || 'text').toLowerCase())
}

export function keyAction(event, hasSelection) {
  if (isTextField(event.target)) return null
  const { key, code, metaKey, ctrlKey, shiftKey, repeat } = event
  const act = (action, arg) => ({ action, arg, preventDefault: true })

  if (shiftKey && code === 'Slash') return act('toggle-help')
  if (key === 'Home' || (key === 'ArrowLeft' && metaKey)) return act('jump', 'start')
  if (key === 'End' || (key === 'ArrowRight' && metaKey)) return act('jump', 'end')
  if (key === 'ArrowLeft') return act('step', 'prev')
  if (key === 'ArrowRight' || code === 'Space') return act('step', 'next')
  if ((key === 'a' || key === 'ф') && (metaKey || ctrlKey)) return act('select-all')
  if (key === '\\' || key === 'ё') return act('toggle-saved-filters')
  // Bursts: the bracket keys wherever the layout puts their letters.
  if (code === 'BracketRight' || key === ']') return act('burst', 'next')
  if (code === 'BracketLeft' || key === '[') return act('burst', 'prev')

  const k = (key || '').toLowerCase()
  // The viewer's switches, with or without a selection; once per press.
  const view = viewSwitchByKey.get(k)
  if (view && !metaKey && !ctrlKey) return act(repeat ? 'none' : view)
  if (!hasSelection) return null

  // Zoom keys act once per press; a held key only keeps the browser away.
  if (k === '+' || k === '=') return act(repeat ? 'none' : 'zoom-in')
  if (k === '-') return act(repeat ? 'none' : 'zoom-out')
  if (k === 'z' || k === 'я') return act(repeat ? 'none' : 'zoom-toggle')
  if (k === 'c' || k === 'с') return act(repeat ? 'none' : 'zoom-actual')
  if (k.length === 1 && k >= '0' && k <= '5') return act('rating', Number(k))
  if (k === 'x' || k === 'ч') return act('reject')
  if (labelByKey.has(k)) return act('label', labelByKey.get(k))
  if (k === 'w' || k === 'ц') return act('clear-label')
  return null
}
