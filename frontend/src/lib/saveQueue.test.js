// SPDX-License-Identifier: GPL-3.0-or-later
import { describe, expect, it } from 'vitest'
import { createSaveQueue } from './saveQueue.js'

function deferred() {
  let resolve, reject
  const promise = new Promise((res, rej) => ((resolve = res), (reject = rej)))
  return { promise, resolve, reject }
}
const tick = () => new Promise((r) => setTimeout(r, 0))

describe('createSaveQueue', () => {
  it('sends the saves of one key one after another, other keys at once', async () => {
    const q = createSaveQueue()
    const sent = []
    const answers = {}
    const send = (name) => () => {
      sent.push(name)
      answers[name] = deferred()
      return answers[name].promise
    }
    const first = q.enqueue('a', send('a1'))
    const second = q.enqueue('a', send('a2'))
    q.enqueue('b', send('label'))
    await tick()
    expect(sent).toEqual(['a1', 'label'])

    // A failed save does not hold back the next one.
    answers.a1.reject(new Error('disk full'))
    await expect(first).rejects.toThrow('disk full')
    await tick()
    expect(sent).toEqual(['a1', 'label', 'a2'])
    answers.a2.resolve('ok')
    await expect(second).resolves.toBe('ok')
    answers.label.resolve()
    await tick()
    expect(q.pending()).toBe(0)
  })
})

describe('createSaveQueue with a limit', () => {
  it('keeps at most `limit` saves in flight, in the order issued, and counts what is outstanding', async () => {
    const counts = []
    const q = createSaveQueue({ limit: 2, onOutstanding: (n) => counts.push(n) })
    const sent = []
    const answers = []
    const send = (name) => () => {
      sent.push(name)
      const d = deferred()
      answers.push(d)
      return d.promise
    }
    // Two saves of a, then b, c, and a third save of a issued last.
    q.enqueue('a', send('a1'))
    q.enqueue('a', send('a2'))
    q.enqueue('b', send('b1'))
    q.enqueue('c', send('c1'))
    const last = q.enqueue('a', send('a3'))
    expect(sent).toEqual(['a1', 'b1'])
    expect(q.outstanding()).toBe(5)

    answers[0].resolve() // a1: a2 is now ready, behind c1
    await tick()
    expect(sent).toEqual(['a1', 'b1', 'c1'])
    answers[1].resolve() // b1
    await tick()
    expect(sent).toEqual(['a1', 'b1', 'c1', 'a2'])
    answers[2].resolve() // c1: a3 waits for a2
    await tick()
    expect(sent).toEqual(['a1', 'b1', 'c1', 'a2'])
    answers[3].resolve() // a2
    await tick()
    expect(sent).toEqual(['a1', 'b1', 'c1', 'a2', 'a3'])
    answers[4].resolve('done')
    await expect(last).resolves.toBe('done')
    await tick()
    expect(q.outstanding()).toBe(0)
    expect(q.pending()).toBe(0)
    expect(counts).toEqual([1, 2, 3, 4, 5, 4, 3, 2, 1, 0])
  })

  it('goes on after a save that throws before it is sent', async () => {
    const q = createSaveQueue({ limit: 1 })
    const first = q.enqueue('a', () => {
      throw new Error('no connection')
    })
    const second = q.enqueue('b', () => 'ok')
    await expect(first).rejects.toThrow('no connection')
    await expect(second).resolves.toBe('ok')
  })

  it('sends two thousand saves of different frames with the limit held', async () => {
    const q = createSaveQueue({ limit: 4 })
    let inFlight = 0
    let most = 0
    const order = []
    const all = []
    for (let i = 0; i < 2000; i++) {
      all.push(
        q.enqueue(`f${i}`, async () => {
          inFlight++
          most = Math.max(most, inFlight)
          order.push(i)
          await null
          inFlight--
        }),
      )
    }
    await Promise.all(all)
    expect(most).toBe(4)
    expect(order).toEqual(Array.from({ length: 2000 }, (_, i) => i))
    expect(q.outstanding()).toBe(0)
  })
})

describe('createSaveQueue.enqueueAll', () => {
  it('takes a large batch a slice per turn and keeps later saves of a key behind it', async () => {
    const turns = []
    const yieldNow = () => new Promise((resolve) => turns.push(resolve))
    const counts = []
    const q = createSaveQueue({ limit: 10, sliceSize: 2, yieldNow, onOutstanding: (n) => counts.push(n) })
    const sent = []
    const settled = []
    const send = (item) => (sent.push(item), Promise.resolve(`ok ${item}`))
    q.enqueueAll(['a', 'b', 'c', 'd', 'e'], (item) => item, send, (item, ok, value) => settled.push([item, ok, value]))
    // Every save counts at once; the first slice goes out at once.
    expect(counts).toEqual([5])
    expect(sent).toEqual(['a', 'b'])
    // A later save of d waits behind the batch's own save of d.
    const later = q.enqueue('d', () => (sent.push('d again'), 'later'))
    expect(q.outstanding()).toBe(6)
    while (turns.length > 0) {
      turns.shift()()
      await tick()
    }
    await expect(later).resolves.toBe('later')
    expect(sent).toEqual(['a', 'b', 'c', 'd', 'e', 'd again'])
    expect(settled).toEqual(['a', 'b', 'c', 'd', 'e'].map((x) => [x, true, `ok ${x}`]))
    expect(q.outstanding()).toBe(0)
  })
})
