// Keeps the saves of one key (one frame) in the order they were issued:
// each is sent only after the previous one settled, so an older value can
// never land on disk after a newer one. Different keys run side by side, at
// most `limit` at once: a mark on tens of thousands of frames must not open
// as many requests, which would hold the browser's few connections to the
// program (and its thumbnails) for as long as they last.
export function createSaveQueue({ limit = 3, onOutstanding = () => {} } = {}) {
  const waiting = new Map() // key -> saves of that key not sent yet, in order
  const busy = new Set() // keys with a save in flight
  const ready = createFifo() // keys whose next save may go, in the order they became ready
  const count = outstandingCounter(onOutstanding)
  let inFlight = 0

  function enqueue(key, send) {
    return new Promise((resolve, reject) => {
      let saves = waiting.get(key)
      if (!saves) {
        saves = []
        waiting.set(key, saves)
        if (!busy.has(key)) ready.push(key)
      }
      saves.push({ send, resolve, reject })
      count.add(1)
      pump()
    })
  }

  function pump() {
    while (inFlight < limit && ready.size() > 0) start(ready.shift())
  }

  function start(key) {
    const saves = waiting.get(key)
    const save = saves.shift()
    if (saves.length === 0) waiting.delete(key)
    busy.add(key)
    inFlight++
    let answer
    try {
      answer = Promise.resolve(save.send())
    } catch (err) {
      answer = Promise.reject(err)
    }
    answer.then(save.resolve, save.reject).finally(() => {
      busy.delete(key)
      inFlight--
      count.add(-1)
      if (waiting.has(key)) ready.push(key)
      pump()
    })
  }

  return { enqueue, pending: () => busy.size + waiting.size, outstanding: count.value }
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
