// Geometry of the filmstrip: which thumbnails are near the view, and the
// custom scrollbar's thumb.

export const REVEAL_MARGIN = 512

// Positions not yet revealed whose box [left, right] touches the view
// widened by the margin. `boxOf(i)` gives { left, right } in the strip's
// content coordinates; boxes run left to right, so a binary search finds
// the first candidate and only the boxes in range are read.
export function positionsToReveal(count, boxOf, scrollLeft, viewWidth, revealed) {
  const from = scrollLeft - REVEAL_MARGIN
  const to = scrollLeft + viewWidth + REVEAL_MARGIN
  let lo = 0
  let hi = count
  while (lo < hi) {
    const mid = (lo + hi) >> 1
    if (boxOf(mid).right < from) lo = mid + 1
    else hi = mid
  }
  const added = []
  for (let i = lo; i < count; i++) {
    const box = boxOf(i)
    if (box.left > to) break
    if (box.right >= from && !revealed.has(i)) added.push(i)
  }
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
