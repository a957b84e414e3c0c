// SPDX-License-Identifier: GPL-3.0-or-later
// Keeps the saves of one key (one frame) in the order they were issued:
// each is sent only after the previous one settled, so an older value can
// never land on disk after a newer one. Different keys run side by side, at
// most `limit` at once: a mark on tens of thousands of frames must not open
// as many requests, which would hold the browser's few connections to the
// program (and its thumbnails) for as long as they last.
import { yieldToPage } from './yieldToPage.js'

export function createSaveQueue({ limit = 3, onOutstanding = () => {}, sliceSize = 2000, yieldNow = yieldToPage } = {}) {
  const waiting = new Map() // key -> saves of that key not sent yet, in order
  const busy = new Set() // keys with a save in flight
  const ready = createFifo() // keys whose next save may go, in the order they became ready
  const count = outstandingCounter(onOutstanding)
  const intake = createIntake(sliceSize, yieldNow, admit)
  let inFlight = 0

  // One save; the promise settles with its answer.
  function enqueue(key, send) {
    return new Promise((resolve, reject) => {
      enqueueAll([key], () => key, send, (_, ok, value) => (ok ? resolve(value) : reject(value)))
    })
  }

  // Many saves at once, in list order: `keyOf(item)` and `send(item)` for
  // each, `settled(item, ok, answer or error)` when it is answered. They
  // are taken in a slice at a time, so that marking every frame of a large
  // folder does not hold the page; saves issued later queue behind them.
  function enqueueAll(items, keyOf, send, settled = () => {}) {
    if (items.length === 0) return
    count.add(items.length)
    intake.add({ items, keyOf, send, settled })
  }

  function admit(batch, item) {
    const key = batch.keyOf(item)
    let saves = waiting.get(key)
    if (!saves) {
      saves = []
      waiting.set(key, saves)
      if (!busy.has(key)) ready.push(key)
    }
    saves.push({ batch, item })
  }

  function pump() {
    while (inFlight < limit && ready.size() > 0) start(ready.shift())
  }

  function start(key) {
    const saves = waiting.get(key)
    const { batch, item } = saves.shift()
    if (saves.length === 0) waiting.delete(key)
    busy.add(key)
    inFlight++
    let answer
    try {
      answer = Promise.resolve(batch.send(item))
    } catch (err) {
      answer = Promise.reject(err)
    }
    const done = () => {
      busy.delete(key)
      inFlight--
      count.add(-1)
      if (waiting.has(key)) ready.push(key)
      pump()
    }
    answer.then(
      (value) => {
        done()
        batch.settled(item, true, value)
      },
      (err) => {
        done()
        batch.settled(item, false, err)
      },
    )
  }

  intake.onAdmitted = pump

  return {
    enqueue,
    enqueueAll,
    pending: () => busy.size + waiting.size + intake.size(),
    outstanding: count.value,
  }
}

// Batches of saves taken in order, `sliceSize` saves per turn of the page;
// the first slice at once when nothing is ahead of it.
function createIntake(sliceSize, yieldNow, admit) {
  const batches = createFifo()
  let current = null // { batch, next }
  let feeding = false
  const intake = {
    onAdmitted: () => {},
    size: () => batches.size() + (current ? 1 : 0),
    add(batch) {
      batches.push(batch)
      if (!feeding) feed()
    },
  }
  async function feed() {
    feeding = true
    for (;;) {
      let taken = 0
      while (taken < sliceSize) {
        if (!current) {
          if (batches.size() === 0) break
          current = { batch: batches.shift(), next: 0 }
        }
        const { batch } = current
        const end = Math.min(batch.items.length, current.next + sliceSize - taken)
        for (let i = current.next; i < end; i++) admit(batch, batch.items[i])
        taken += end - current.next
        current.next = end
        if (end === batch.items.length) current = null
      }
      intake.onAdmitted()
      if (!current && batches.size() === 0) break
      await yieldNow()
    }
    feeding = false
  }
  return intake
}

// The number of saves issued and not answered yet, reported on every change.
function outstandingCounter(report) {
  let n = 0
  return {
    add(d) {
      n += d
      report(n)
    },
    value: () => n,
  }
}

// A queue whose shift does not move the rest (tens of thousands of keys).
function createFifo() {
  let items = []
  let head = 0
  return {
    push: (x) => items.push(x),
    size: () => items.length - head,
    shift() {
      const x = items[head++]
      if (head > 1024 && head * 2 > items.length) {
        items = items.slice(head)
        head = 0
      }
      return x
    },
  }
}
