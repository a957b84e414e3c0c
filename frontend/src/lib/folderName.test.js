// SPDX-License-Identifier: GPL-3.0-or-later
import { describe, expect, it } from 'vitest'
import { folderNameProblem } from './folderName.js'

describe('folderNameProblem', () => {
  it.each([
    ['Отбор', ''],
    ['  2024 май ', ''],
    ['.hidden', ''],
    ['', 'Введите имя папки'],
    ['   ', 'Введите имя папки'],
    ['.', 'Недопустимое имя папки'],
    ['..', 'Недопустимое имя папки'],
    ['a/b', 'Имя папки не может содержать «/»'],
  ])('%j -> %j', (name, want) => {
    expect(folderNameProblem(name)).toBe(want)
  })
})
