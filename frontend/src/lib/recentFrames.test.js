// SPDX-License-Identifier: GPL-3.0-or-later
import { describe, expect, it } from 'vitest'
import { createRecentFrames } from './recentFrames.js'

describe('recent frames', () => {
  it('keeps the most recently used up to the limit, a read counting as a use', () => {
    const frames = createRecentFrames(2)
    frames.put('a', 1)
    frames.put('b', 2)
    expect(frames.get('a')).toBe(1)
    frames.put('c', 3)
    expect(frames.keys()).toEqual(['a', 'c'])
    expect(frames.get('b')).toBeUndefined()
    // Put again: replaced, and now the newest.
    frames.put('a', 4)
    frames.put('d', 5)
    expect(frames.keys()).toEqual(['a', 'd'])
    expect(frames.get('a')).toBe(4)
  })
})
