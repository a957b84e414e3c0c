// SPDX-License-Identifier: GPL-3.0-or-later
// An image element that leaves the page keeps downloading until it is
// collected, holding one of the few connections the browser opens to the
// program. Dropping its source first ends the download at once, so images
// scrolled away make room for those now in view.
export const vAbortLoad = {
  beforeUnmount(el) {
    if (!el.complete) el.removeAttribute('src')
  },
}
