// SPDX-License-Identifier: GPL-3.0-or-later
// Bursts: runs of consecutive frames (in the strip's order) taken at most a
// set gap apart, and the sharpest frame of each. Nothing here marks a frame;
// the photographer decides.
import { yieldToPage } from './yieldToPage.js'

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
  const steps = groupingSteps(images, facts, gapMs, Infinity)
  let step = steps.next()
  while (!step.done) step = steps.next()
  return step.value
}

// The same, a slice of frames per task, so that a folder of any size never
// holds the page for long; resolves to null when `cancelled()` turns true
// between slices.
export async function groupBurstsInSlices(
  images,
  facts,
  gapMs = DEFAULT_BURST_GAP_MS,
  { slice = 5000, yieldNow = yieldToPage, cancelled = () => false } = {},
) {
  const steps = groupingSteps(images, facts, gapMs, slice)
  let step = steps.next()
  while (!step.done) {
    await yieldNow()
    if (cancelled()) return null
    step = steps.next()
  }
  return step.value
}

// Yields after every `slice` frames read and every `slice` frames grouped.
function* groupingSteps(images, facts, gapMs, slice) {
  const n = images.length
  const captured = new Array(n)
  const scores = new Array(n)
  for (let i = 0; i < n; i++) {
    // One look-up per frame: this runs over the whole folder.
    const f = facts(images[i])
    captured[i] = typeof f?.captured === 'number' ? f.captured : null
    scores[i] = typeof f?.score === 'number' ? f.score : null
    if ((i + 1) % slice === 0) yield
  }
  const byImage = new Map()
  let id = 0
  let work = 0
  // Within a burst too: one burst may hold the whole folder.
  function* close(from, to) {
    if (to - from < 1) return
    let bestAt = -1
    let bestScore = -Infinity
    for (let i = from; i <= to; i++) {
      if (scores[i] !== null && scores[i] > bestScore) {
        bestScore = scores[i]
        bestAt = i
      }
    }
    for (let i = from; i <= to; i++) {
      const score = scores[i]
      const share = bestAt !== -1 && score !== null ? (bestScore > 0 ? score / bestScore : 1) : null
      byImage.set(images[i], { id, start: i === from, end: i === to, best: i === bestAt, share })
      if (++work % slice === 0) yield
    }
    id++
  }
  let runStart = 0
  for (let i = 1; i <= n; i++) {
    const prev = captured[i - 1]
    const cur = i < n ? captured[i] : null
    if (prev === null || cur === null || Math.abs(cur - prev) > gapMs) {
      yield* close(runStart, i - 1)
      runStart = i
    }
    if (++work % slice === 0) yield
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
