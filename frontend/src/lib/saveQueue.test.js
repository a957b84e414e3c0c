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
