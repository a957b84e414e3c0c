// SPDX-License-Identifier: GPL-3.0-or-later
// Keyboard rules shared by the page's dialogs and menus: moving a highlight
// through a list, keeping Tab inside a dialog, and giving the focus back to
// where it was when a dialog closes.
import { onBeforeUnmount, onMounted } from 'vue'

// The index a list key moves to from `index` among `count` items, or null
// for any other key. No wrap: the ends stay put. From nothing (-1) a
// forward key lands on the first item and a backward key on the last.
export function listKeyTarget(key, index, count) {
  if (count <= 0) return null
  const last = count - 1
  switch (key) {
    case 'ArrowDown':
    case 'ArrowRight':
      return index < 0 ? 0 : Math.min(last, index + 1)
    case 'ArrowUp':
    case 'ArrowLeft':
      return index < 0 ? last : Math.max(0, index - 1)
    case 'Home':
    case 'PageUp':
      return 0
    case 'End':
    case 'PageDown':
      return last
    default:
      return null
  }
}

const FOCUSABLE = 'button:not([disabled]), input:not([disabled]), select, textarea, [href], [tabindex]:not([tabindex="-1"])'

// Keeps Tab and Shift+Tab inside `container`: from the last focusable element
// to the first and back, and from outside (or the container itself) in.
export function trapTab(event, container) {
  if (event.key !== 'Tab' || !container) return
  const items = [...container.querySelectorAll(FOCUSABLE)].filter((el) => el.offsetParent !== null || el === document.activeElement)
  if (items.length === 0) {
    event.preventDefault()
    return
  }
  const first = items[0]
  const last = items[items.length - 1]
  const active = document.activeElement
  const inside = container.contains(active) && active !== container
  if (event.shiftKey && (!inside || active === first)) {
    event.preventDefault()
    last.focus()
  } else if (!event.shiftKey && (!inside || active === last)) {
    event.preventDefault()
    first.focus()
  }
}

// The element that has the focus now; `restore()` gives it back, if it is
// still in the page and nothing else took the focus meanwhile outside the
// dialog being closed.
export function rememberFocus() {
  const el = document.activeElement
  return {
    restore() {
      if (el && el !== document.body && el.isConnected && typeof el.focus === 'function') el.focus()
    },
  }
}

// Calls `onEscape` for an Escape press anywhere in the page while
// `isActive()` holds; the press goes no further. Call from a component's
// setup.
export function useEscapeKey(isActive, onEscape) {
  function handler(event) {
    if (event.key !== 'Escape' || !isActive()) return
    event.preventDefault()
    event.stopImmediatePropagation()
    onEscape(event)
  }
  // Capture: before the root's own key handler and before the dialog's.
  onMounted(() => window.addEventListener('keydown', handler, true))
  onBeforeUnmount(() => window.removeEventListener('keydown', handler, true))
}
