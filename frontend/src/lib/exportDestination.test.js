// SPDX-License-Identifier: GPL-3.0-or-later
import { describe, expect, it } from 'vitest'
import { isValidSubfolderName, subfolderDestination } from './exportDestination.js'

describe('isValidSubfolderName', () => {
  it.each([
    ['отбор', true],
    ['  best of  ', true],
    ['a.b', true],
    ['...', true],
    ['', false],
    ['   ', false],
    ['.', false],
    [' .. ', false],
    ['a/b', false],
    ['a\\b', false],
    [undefined, false],
  ])('%j -> %s', (name, ok) => {
    expect(isValidSubfolderName(name)).toBe(ok)
  })
})

describe('subfolderDestination', () => {
  it.each([
    ['/home/ann/Photos', 'отбор', '/home/ann/Photos/отбор'],
    ['/home/ann/Photos/', 'отбор', '/home/ann/Photos/отбор'],
    ['/', 'x', '/x'],
    ['C:\\Photos', 'x', 'C:\\Photos\\x'],
    ['C:\\Photos\\', 'x', 'C:\\Photos\\x'],
    // A backslash anywhere decides, even beside slashes.
    ['//server/share\\a', 'x', '//server/share\\a\\x'],
  ])('%s + %s', (dest, name, expected) => {
    expect(subfolderDestination(dest, name)).toBe(expected)
  })
})
