// SPDX-License-Identifier: GPL-3.0-or-later
import { describe, expect, it } from 'vitest'
import { formatFrameCount } from './frameCount.js'

describe('formatFrameCount', () => {
  it.each([
    [0, '0 кадров'],
    [1, '1 кадр'],
    [3, '3 кадра'],
    [5, '5 кадров'],
    [11, '11 кадров'],
    [12, '12 кадров'],
    [14, '14 кадров'],
    [21, '21 кадр'],
    [22, '22 кадра'],
    [104, '104 кадра'],
    [111, '111 кадров'],
    [1001, '1001 кадр'],
  ])('%i -> %s', (n, want) => expect(formatFrameCount(n)).toBe(want))
})
