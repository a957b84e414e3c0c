// SPDX-License-Identifier: GPL-3.0-or-later
// Copies text to the clipboard. Failures are not reported: the asynchronous
// clipboard may be refused (no user activation, an older web view), and
// then the selection-based copy is tried.
export async function copyText(text) {
  try {
    await navigator.clipboard.writeText(text)
    return
  } catch {
    // fall through
  }
  try {
    const area = document.createElement('textarea')
    area.value = text
    area.setAttribute('readonly', '')
    area.style.position = 'fixed'
    area.style.opacity = '0'
    document.body.appendChild(area)
    area.select()
    document.execCommand('copy')
    area.remove()
  } catch {
    // nothing more to try
  }
}
