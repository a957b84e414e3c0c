// SPDX-License-Identifier: GPL-3.0-or-later
import { describe, expect, it } from 'vitest'
import { modifierName, shortcutRows } from './shortcutRows.js'

const keysOf = (row) => row[0].map((p) => p.cap ?? p.text).join('')

describe('shortcutRows', () => {
  it.each([
    ['Linux x86_64', 'Ctrl'],
    ['', 'Ctrl'],
    ['Win32', 'Ctrl'],
    ['MacIntel', 'Cmd'],
  ])('names the modifier on %j %s', (platform, want) => {
    expect(modifierName(platform)).toBe(want)
    const open = shortcutRows(platform).find((r) => r[1] === 'Открыть каталог')
    expect(keysOf(open)).toBe(`${want} + O`)
  })

  it('lists every key the page answers, once', () => {
    const shown = shortcutRows('Linux x86_64').map(keysOf)
    for (const keys of ['W', 'I', 'X', 'Z', 'Home / End', '\\ / Ё', 'Ctrl + A', 'Ctrl + E', 'H', 'J', 'K', '0 – 5', 'Пробел / →', '←', '] / [']) {
      expect(shown).toContain(keys)
    }
    expect(new Set(shown).size).toBe(shown.length)
    expect(shown.join(' ')).not.toMatch(/Cmd/)
  })
})
