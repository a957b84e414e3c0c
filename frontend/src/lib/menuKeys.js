// SPDX-License-Identifier: GPL-3.0-or-later
// Without a native menu (a page in a browser) the page itself answers the
// menu's two accelerators. With a native menu the menu does, and a disabled
// Ctrl+E still reaches the page as a key press, so the page must ignore it.

// Returns "open-folder", "export" or null for a key press.
export function menuActionForKey(event, nativeMenu) {
  if (nativeMenu !== false) return null
  if (!(event.ctrlKey || event.metaKey) || event.altKey || event.shiftKey) return null
  // By physical key, so a Russian layout (Ctrl+Щ) works too.
  const code = event.code || ''
  const key = (event.key || '').toLowerCase()
  if (code === 'KeyO' || key === 'o') return 'open-folder'
  if (code === 'KeyE' || key === 'e') return 'export'
  return null
}
