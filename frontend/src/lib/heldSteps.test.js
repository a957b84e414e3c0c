// SPDX-License-Identifier: GPL-3.0-or-later
import { describe, expect, it } from 'vitest'
import { createHeldSteps } from './heldSteps.js'

function setUp() {
  const applied = []
  const holding = []
  let frames = []
  let timers = []
  const held = createHeldSteps((n) => applied.push(n), {
    onHolding: (on) => holding.push(on),
    settleMs: 200,
    frame: (fn) => frames.push(fn) && frames.length,
    cancelFrame: (h) => (frames[h - 1] = null),
    setTimer: (fn) => timers.push(fn) && timers.length,
    clearTimer: (h) => (timers[h - 1] = null),
  })
  const settle = () => {
    const run = timers
    timers = []
    for (const fn of run) fn?.()
  }
  const nextFrame = () => {
    const run = frames
    frames = []
    for (const fn of run) fn?.()
  }
  return { held, applied, holding, nextFrame, settle }
}

describe('createHeldSteps', () => {
  it('applies the repeats of a frame at once, every one counted', () => {
    const { held, applied, nextFrame } = setUp()
    for (let k = 0; k < 5; k++) held.add(1)
    held.add(-1)
    expect(applied).toEqual([])
    nextFrame()
    expect(applied).toEqual([4])
    nextFrame()
    expect(applied).toEqual([4])
  })

  it('applies what is pending before another key, and nothing twice', () => {
    const { held, applied, nextFrame } = setUp()
    held.add(1)
    held.add(1)
    held.flush()
    expect(applied).toEqual([2])
    nextFrame()
    held.flush()
    expect(applied).toEqual([2])
    held.add(-1)
    held.add(1)
    nextFrame()
    expect(applied).toEqual([2])
  })

  it('says it is holding from the first repeat until they stop coming', () => {
    const { held, holding, settle } = setUp()
    held.add(1)
    held.add(1)
    held.add(1)
    expect(holding).toEqual([true])
    settle()
    expect(holding).toEqual([true, false])
    held.add(-1)
    expect(holding).toEqual([true, false, true])
  })

  it('drops the repeats still queued when the window says the key went up', () => {
    const { held, applied, nextFrame } = setUp()
    held.pressed()
    held.add(1)
    held.add(1)
    held.repeatEnded()
    held.add(1) // queued before the release reached the page
    held.add(1)
    nextFrame()
    expect(applied).toEqual([2])
    // The next press holds again.
    held.pressed()
    held.add(-1)
    nextFrame()
    expect(applied).toEqual([2, -1])
  })

  it('leaves a new hold alone when the notice of the last one comes late', () => {
    const { held, applied, nextFrame } = setUp()
    held.pressed()
    held.add(1)
    held.pressed() // pressed again before the notice arrived
    held.repeatEnded()
    held.add(1)
    held.add(1)
    nextFrame()
    expect(applied).toEqual([3])
  })
})
