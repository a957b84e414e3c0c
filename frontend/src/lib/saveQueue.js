// Keeps the saves of one key (one frame) in the order they were issued:
// each is sent only after the previous one settled, so an older value can
// never land on disk after a newer one. Different keys run side by side.
export function createSaveQueue() {
  const tails = new Map() // key -> promise of the last save queued for it

  function enqueue(key, send) {
    const previous = tails.get(key) || Promise.resolve()
    const result = previous.then(send, send)
    const tail = result.then(
      () => {},
      () => {},
    )
    tails.set(key, tail)
    tail.then(() => {
      if (tails.get(key) === tail) tails.delete(key)
    })
    return result
  }

  return { enqueue, pending: () => tails.size }
}
