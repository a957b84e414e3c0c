// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures fetched and decoded before they are shown: at 100 % the next
// frame's full-size picture takes a 24 MP decode, which done at the key press
// is most of a second. An image kept here holds the browser's decoded copy,
// so the viewer's own element for the same address paints at once.
export function createPicturesAhead({ makeImage = () => new Image() } = {}) {
  const held = new Map() // address -> { img, decoded }

  // Holds exactly `urls` from now on: new ones start, the others are let go
  // (a fetch still under way is stopped). Resolves once all of them are
  // decoded or have failed.
  function keep(urls) {
    const wanted = new Set(urls)
    for (const [url, { img }] of held) {
      if (wanted.has(url)) continue
      if (!img.complete) img.removeAttribute('src')
      held.delete(url)
    }
    for (const url of wanted) {
      if (held.has(url)) continue
      const img = makeImage()
      img.decoding = 'async'
      img.src = url
      // A picture that cannot be had is simply not ready early.
      const decoded = img.decode().catch(() => {})
      held.set(url, { img, decoded })
    }
    return Promise.all([...wanted].map((url) => held.get(url).decoded))
  }

  return { keep, held: () => [...held.keys()] }
}
