// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures fetched and decoded before they are shown: at 100 % the next
// frame's full-size picture takes a 24 MP decode, which done at the key press
// is most of a second. An image kept here holds the browser's decoded copy,
// so the viewer's own element for the same address paints at once.
// They are fetched one after another, the most wanted first: the program
// answers only the newest of the viewer's requests for a RAW file whose
// preview it has not read yet, so two at once would cost one of them.
export function createPicturesAhead({ makeImage = () => new Image() } = {}) {
  const held = new Map() // address -> { img (null until its turn), decoded }

  // Holds exactly `urls` from now on: new ones are queued, the others are
  // let go (a fetch still under way is stopped). Resolves once all of them
  // are decoded or have failed.
  function keep(urls) {
    const wanted = new Set(urls)
    for (const [url, entry] of held) {
      if (wanted.has(url)) continue
      if (entry.img && !entry.img.complete) entry.img.removeAttribute('src')
      held.delete(url)
    }
    // After those still on their way.
    let turn = Promise.all([...held.values()].map((entry) => entry.decoded))
    for (const url of wanted) {
      if (held.has(url)) continue
      const entry = { img: null, decoded: null }
      entry.decoded = turn.then(() => {
        if (held.get(url) !== entry) return
        const img = makeImage()
        img.decoding = 'async'
        img.src = url
        entry.img = img
        // A picture that cannot be had is simply not ready early.
        return img.decode().catch(() => {})
      })
      turn = entry.decoded
      held.set(url, entry)
    }
    return Promise.all([...wanted].map((url) => held.get(url).decoded))
  }

  return { keep, held: () => [...held.keys()] }
}
