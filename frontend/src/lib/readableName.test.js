// SPDX-License-Identifier: GPL-3.0-or-later
import { describe, expect, it } from 'vitest'
import { readableName } from './readableName.js'

// A name's bytes in the page's form: ASCII stays, every other byte of a name
// that is not UTF-8 becomes U+EF00 + byte (as the backend sends it).
const escaped = (...bytes) =>
  bytes.map((b) => (typeof b === 'string' ? b : String.fromCodePoint(0xef00 + b))).join('')

describe('readableName', () => {
  it.each([
    ['plain UTF-8 stays as it is', 'Фото/Отпуск 2020', 'Фото/Отпуск 2020'],
    ['Windows-1251', escaped(0xd4, 0xee, 0xf2, 0xee), 'Фото'],
    ['KOI8-R', escaped(0xe6, 0xcf, 0xd4, 0xcf), 'Фото'],
    ['Windows-1252', escaped('caf', 0xe9), 'café'],
    [
      'each element read on its own',
      `/home/${escaped(0xf0, 0xc1, 0xd2, 0xc9, 0xd6)}/${escaped(0xd4, 0xee, 0xf2, 0xee, ' 1')}`,
      '/home/Париж/Фото 1',
    ],
  ])('%s', (_, input, shown) => {
    expect(readableName(input)).toBe(shown)
  })
})
