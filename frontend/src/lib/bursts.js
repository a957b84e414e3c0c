// SPDX-License-Identifier: GPL-3.0-or-later
// Bursts: runs of consecutive frames (in the strip's order) taken at most a
// set gap apart, and the sharpest frame of each. Nothing here marks a frame;
// the photographer decides.

export const DEFAULT_BURST_GAP_MS = 1000
export const MIN_BURST_GAP_MS = 100
export const MAX_BURST_GAP_MS = 10000

// A gap from the settings, kept within bounds; anything else is the default.
export function burstGap(ms) {
  const n = Number(ms)
  if (!Number.isFinite(n)) return DEFAULT_BURST_GAP_MS
  return Math.min(MAX_BURST_GAP_MS, Math.max(MIN_BURST_GAP_MS, Math.round(n)))
}

// `facts(image)` gives { score, captured } (either null when unknown) or
// undefined. Returns a Map from each frame of a burst (two frames or more)
// to { id, start, end, best, share }: `share` is its score as a share of
// the burst's best (0..1), null while unknown. A frame without a capture
// time stands alone; equal times belong together; the order of the strip
// is kept even where the clock went backwards (the distance counts).
export function groupBursts(images, facts, gapMs = DEFAULT_BURST_GAP_MS) {
  const byImage = new Map()
  let runStart = 0
  let id = 0
  const close = (from, to) => {
    if (to - from < 1) return
    let bestAt = -1
    let bestScore = -Infinity
    for (let i = from; i <= to; i++) {
      const score = facts(images[i])?.score
      if (typeof score === 'number' && score > bestScore) {
        bestScore = score
        bestAt = i
      }
    }
    for (let i = from; i <= to; i++) {
      const score = facts(images[i])?.score
      const share = bestAt !== -1 && typeof score === 'number' ? (bestScore > 0 ? score / bestScore : 1) : null
      byImage.set(images[i], { id, start: i === from, end: i === to, best: i === bestAt, share })
    }
    id++
  }
  for (let i = 1; i <= images.length; i++) {
    const prev = facts(images[i - 1])?.captured
    const cur = i < images.length ? facts(images[i])?.captured : null
    const together = typeof prev === 'number' && typeof cur === 'number' && Math.abs(cur - prev) <= gapMs
    if (!together) {
      close(runStart, i - 1)
      runStart = i
    }
  }
  return byImage
}

// "Only the best of each burst": a burst's sharpest frame, and every frame
// that is in no burst (it is the best of its own). A burst none of whose
// frames has a score yet stays whole until it has one.
export function bestOfBursts(images, bursts) {
  const decided = new Set()
  for (const info of bursts.values()) if (info.best) decided.add(info.id)
  return images.filter((img) => {
    const info = bursts.get(img)
    return !info || info.best || !decided.has(info.id)
  })
}

// Position in `filtered` of the first shown frame of the next (or previous)
// burst from the frame `current`; -1 when there is none.
export function burstJumpTarget(filtered, bursts, current, direction) {
  const at = current ? filtered.indexOf(current) : -1
  const ownId = at === -1 ? null : (bursts.get(current)?.id ?? null)
  const idAt = (i) => bursts.get(filtered[i])?.id ?? null
  if (direction === 'next') {
    for (let i = at + 1; i < filtered.length; i++) {
      const id = idAt(i)
      if (id !== null && id !== ownId) return i
    }
    return -1
  }
  for (let i = (at === -1 ? filtered.length : at) - 1; i >= 0; i--) {
    const id = idAt(i)
    if (id === null || id === ownId) continue
    while (i > 0 && idAt(i - 1) === id) i--
    return i
  }
  return -1
}

// The score as the strip shows it: a percentage of the burst's best.
export function formatShare(share) {
  return share === null || share === undefined ? '' : `${Math.round(share * 100)} %`
}
