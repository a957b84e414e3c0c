// SPDX-License-Identifier: GPL-3.0-or-later
// Closes a pop-up on a mouse press outside its element. Call from a
// component's setup: listens on the document while the component is mounted.
import { onBeforeUnmount, onMounted } from 'vue'

export function useOutsidePress(elementRef, onOutside) {
  function handler(event) {
    const el = elementRef.value
    if (el && !el.contains(event.target)) onOutside(event)
  }
  onMounted(() => document.addEventListener('mousedown', handler))
  onBeforeUnmount(() => document.removeEventListener('mousedown', handler))
}
