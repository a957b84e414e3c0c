// SPDX-License-Identifier: GPL-3.0-or-later
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { nextTick, shallowRef, watch } from 'vue'
import { useBursts } from './useBursts.js'

function setUp(urls, answer) {
  const handlers = {}
  const on = (name, fn) => {
    handlers[name] = fn
    return () => delete handlers[name]
  }
  const call = vi.fn(async () => answer)
  const allImages = shallowRef(urls.map((url) => ({ url })))
  const bursts = useBursts({ call, on, allImages, takeEveryMs: 1000 })
  let factUpdates = 0
  watch(bursts.facts, () => factUpdates++)
  return { bursts, call, allImages, emit: (list) => handlers['frames:facts']?.(list), updates: () => factUpdates }
}

const fact = (Path, Captured, Score) => ({ Path, Ready: true, Captured, Score })
const settle = async () => {
  for (let i = 0; i < 5; i++) await nextTick()
}

describe('useBursts', () => {
  beforeEach(() => vi.useFakeTimers())
  afterEach(() => vi.useRealTimers())

  it('takes a stream of measurements at most once a second and groups what it has', async () => {
    const { bursts, emit, updates } = setUp(['a', 'b', 'c'], [])
    await settle()
    emit([fact('a', 0, 1)])
    await vi.advanceTimersByTimeAsync(0)
    expect(updates()).toBe(1)
    // Three batches within the next second: one update at its end.
    emit([fact('b', 400, 5)])
    emit([fact('c', 800, 2)])
    emit([{ Path: 'c', Ready: false }])
    await vi.advanceTimersByTimeAsync(500)
    expect(updates()).toBe(1)
    expect(bursts.facts.value.has('b')).toBe(false)
    await vi.advanceTimersByTimeAsync(500)
    await settle()
    expect(updates()).toBe(2)
    expect(bursts.facts.value.get('c')).toEqual({ score: 2, captured: 800 })
    const best = [...bursts.bursts.value.entries()].filter(([, info]) => info.best).map(([img]) => img.url)
    expect(best).toEqual(['b'])
    bursts.stop()
  })

  it('asks for a large folder in parts, the last part first', async () => {
    const handlers = {}
    const call = vi.fn(async (_, paths) => paths.map((p, i) => fact(p, i, 1)))
    const allImages = shallowRef([])
    const bursts = useBursts({ call, on: (n, fn) => ((handlers[n] = fn), () => {}), allImages, askChunk: 2 })
    allImages.value = ['a', 'b', 'c', 'd', 'e'].map((url) => ({ url }))
    for (let i = 0; i < 10; i++) await vi.advanceTimersByTimeAsync(0)
    expect(call.mock.calls.map(([, paths]) => paths)).toEqual([['d', 'e'], ['b', 'c'], ['a']])
    await vi.advanceTimersByTimeAsync(1000)
    expect(bursts.facts.value.size).toBe(5)
    bursts.stop()
  })

  it('asks for the frames it has no measurement of, once per listing', async () => {
    const { bursts, call, allImages } = setUp(['a', 'b'], [fact('a', 0, 3), fact('b', 100, 4)])
    allImages.value = [{ url: 'a' }, { url: 'b' }]
    await vi.advanceTimersByTimeAsync(0)
    await settle()
    expect(call).toHaveBeenCalledWith('GetFrameFacts', ['a', 'b'])
    expect(bursts.bursts.value.size).toBe(2)
    allImages.value = [{ url: 'a' }, { url: 'b' }, { url: 'z' }]
    await settle()
    expect(call).toHaveBeenLastCalledWith('GetFrameFacts', ['z'])
    bursts.stop()
  })
})
