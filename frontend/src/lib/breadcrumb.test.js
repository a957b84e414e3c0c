// SPDX-License-Identifier: GPL-3.0-or-later
import { describe, expect, it } from 'vitest'
import { externalVolumeName, foldSegments, pathSegments } from './breadcrumb.js'

const shown = (path, tailCount) => {
  const { head, hidden, tail } = foldSegments(pathSegments(path), tailCount)
  return { head: head.map((s) => s.name), hidden: hidden.map((s) => s.fullPath), tail: tail.map((s) => s.name) }
}

describe('breadcrumb segments', () => {
  it('gives each segment its full path and marks the last', () => {
    expect(pathSegments('/Users/me//Pictures/')).toEqual([
      { name: 'Users', label: 'Users', fullPath: '/Users', isLast: false },
      { name: 'me', label: 'me', fullPath: '/Users/me', isLast: false },
      { name: 'Pictures', label: 'Pictures', fullPath: '/Users/me/Pictures', isLast: true },
    ])
    expect(pathSegments('/')).toEqual([])
    expect(pathSegments('')).toEqual([])
  })

  it.each([
    ['/Users/me/Pictures/2024/May', { head: [], hidden: ['/Users', '/Users/me', '/Users/me/Pictures'], tail: ['2024', 'May'] }],
    ['/Users/me', { head: [], hidden: [], tail: ['Users', 'me'] }],
    ['/Volumes/CARD/DCIM', { head: [], hidden: ['/Volumes'], tail: ['CARD', 'DCIM'] }],
    ['/photos', { head: [], hidden: [], tail: ['photos'] }],
    ['/', { head: [], hidden: [], tail: [] }],
  ])('%s folds into %o', (path, expected) => {
    expect(shown(path)).toEqual(expected)
  })

  // A narrow window folds one more folder; the open one always stays.
  it.each([
    ['/Users/me/Pictures/2024/May', 1, { head: [], hidden: ['/Users', '/Users/me', '/Users/me/Pictures', '/Users/me/Pictures/2024'], tail: ['May'] }],
    ['/Users/me', 1, { head: [], hidden: ['/Users'], tail: ['me'] }],
    ['/photos', 1, { head: [], hidden: [], tail: ['photos'] }],
    ['/Users/me/Pictures', 0, { head: [], hidden: ['/Users', '/Users/me'], tail: ['Pictures'] }],
  ])('%s with %i shown folds into %o', (path, tailCount, expected) => {
    expect(shown(path, tailCount)).toEqual(expected)
  })
})

describe('externalVolumeName', () => {
  it.each([
    ['/Volumes/CARD/DCIM', 'CARD'],
    ['/Volumes/CARD', 'CARD'],
    ['/Volumes/', ''],
    ['/media/ann/EOS_DIGITAL/DCIM/100CANON', 'EOS_DIGITAL'],
    ['/run/media/ann/NIKON D850', 'NIKON D850'],
    ['/media/ann', ''],
    ['/run/media/ann', ''],
    ['/home/ann/Volumes/CARD', ''],
    ['/mediator/ann/x', ''],
    ['/run/mediax/ann/x', ''],
    ['', ''],
  ])('%s -> %j', (path, name) => {
    expect(externalVolumeName(path)).toBe(name)
  })
})
