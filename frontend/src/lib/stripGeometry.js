// Geometry of the filmstrip: which thumbnails are near the view, and the
// custom scrollbar's thumb.

export const REVEAL_MARGIN = 512

// The positions [first, last] whose box [left, right] touches the view
// widened by `margin` on either side, or null. `boxOf(i)` gives
// { left, right } in the strip's content coordinates; boxes run left to
// right, so a binary search finds the first one and only boxes in range
// are read.
export function positionsInRange(count, boxOf, scrollLeft, viewWidth, margin) {
  const from = scrollLeft - margin
  const to = scrollLeft + viewWidth + margin
  let lo = 0
  let hi = count
  while (lo < hi) {
    const mid = (lo + hi) >> 1
    if (boxOf(mid).right < from) lo = mid + 1
    else hi = mid
  }
  let last = lo - 1
  while (last + 1 < count && boxOf(last + 1).left <= to) last++
  return last >= lo ? [lo, last] : null
}

// Positions within the reveal margin that are not revealed yet.
export function positionsToReveal(count, boxOf, scrollLeft, viewWidth, revealed) {
  const range = positionsInRange(count, boxOf, scrollLeft, viewWidth, REVEAL_MARGIN)
  const added = []
  if (range) for (let i = range[0]; i <= range[1]; i++) if (!revealed.has(i)) added.push(i)
  return added
}

// Thumb width and offset, or null when the strip cannot scroll.
export function scrollbarThumb({ scrollWidth, clientWidth, scrollLeft }, trackWidth) {
  const range = scrollWidth - clientWidth
  if (range <= 0) return null
  const width = Math.max(32, (trackWidth * clientWidth) / scrollWidth)
  return { width, offset: ((trackWidth - width) * scrollLeft) / range }
}

// Scroll position for a thumb offset x, or null when there is no travel.
export function scrollForThumbOffset(x, { scrollWidth, clientWidth }, trackWidth, thumbWidth) {
  const range = scrollWidth - clientWidth
  const travel = trackWidth - thumbWidth
  if (range <= 0 || travel <= 0) return null
  const clamped = Math.min(travel, Math.max(0, x))
  return (range * clamped) / travel
}
