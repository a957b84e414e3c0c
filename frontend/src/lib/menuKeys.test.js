// SPDX-License-Identifier: GPL-3.0-or-later
import { describe, expect, it } from 'vitest'
import { menuActionForKey } from './menuKeys.js'

describe('menuActionForKey', () => {
  const key = (k, code, mods = {}) => ({ key: k, code, ctrlKey: false, metaKey: false, altKey: false, shiftKey: false, ...mods })
  it.each([
    [key('o', 'KeyO', { ctrlKey: true }), false, 'open-folder'],
    [key('o', 'KeyO', { metaKey: true }), false, 'open-folder'],
    [key('щ', 'KeyO', { ctrlKey: true }), false, 'open-folder'],
    [key('e', 'KeyE', { ctrlKey: true }), false, 'export'],
    [key('у', 'KeyE', { metaKey: true }), false, 'export'],
    [key('o', 'KeyO'), false, null],
    [key('O', 'KeyO', { ctrlKey: true, shiftKey: true }), false, null],
    [key('e', 'KeyE', { ctrlKey: true, altKey: true }), false, null],
    [key('a', 'KeyA', { ctrlKey: true }), false, null],
    // The native menu answers its own accelerators; the page stays out.
    [key('o', 'KeyO', { ctrlKey: true }), true, null],
    [key('e', 'KeyE', { ctrlKey: true }), true, null],
    // Not known yet whether there is a native menu.
    [key('e', 'KeyE', { ctrlKey: true }), null, null],
  ])('%o with nativeMenu=%s gives %s', (event, nativeMenu, want) => {
    expect(menuActionForKey(event, nativeMenu)).toBe(want)
  })
})
