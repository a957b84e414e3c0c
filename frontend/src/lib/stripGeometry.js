// SPDX-License-Identifier: GPL-3.0-or-later
// Geometry of the filmstrip, from the list position alone: every thumbnail
// is 128 px wide and 10 px from the next, so nothing has to be measured and
// only the thumbnails near the view need elements.

export const THUMB_SIZE = 128
export const THUMB_GAP = 10
export const THUMB_PITCH = THUMB_SIZE + THUMB_GAP
export const REVEAL_MARGIN = 512

// Left edge of the thumbnail at `index`, in the strip's content coordinates.
export const thumbLeft = (index) => index * THUMB_PITCH

// Width of the whole row of `count` thumbnails.
export const stripWidth = (count) => (count > 0 ? count * THUMB_PITCH - THUMB_GAP : 0)

// The positions [first, last] whose box touches the view widened by `margin`
// on either side, or null.
export function positionsInRange(count, scrollLeft, viewWidth, margin) {
  const from = scrollLeft - margin
  const to = scrollLeft + viewWidth + margin
  const first = Math.max(0, Math.ceil((from - THUMB_SIZE) / THUMB_PITCH))
  const last = Math.min(count - 1, Math.floor(to / THUMB_PITCH))
  return first <= last ? [first, last] : null
}

// Positions within the reveal margin that are not revealed yet.
export function positionsToReveal(count, scrollLeft, viewWidth, revealed) {
  const range = positionsInRange(count, scrollLeft, viewWidth, REVEAL_MARGIN)
  const added = []
  if (range) for (let i = range[0]; i <= range[1]; i++) if (!revealed.has(i)) added.push(i)
  return added
}

// The positions that get elements: the reveal range and one more view on
// either side, so that a scroll of up to a view never shows an empty strip
// before the next frame renders.
export const windowRange = (count, scrollLeft, viewWidth) =>
  positionsInRange(count, scrollLeft, viewWidth, REVEAL_MARGIN + viewWidth)

// Scroll position that centres the thumbnail at `index`, within what the
// strip can scroll.
export function centredScrollLeft(index, count, viewWidth) {
  const max = Math.max(0, stripWidth(count) - viewWidth)
  const want = thumbLeft(index) + THUMB_SIZE / 2 - viewWidth / 2
  return Math.min(max, Math.max(0, want))
}

// Where to jump at once before a smooth scroll from `from` to `to`: a smooth
// scroll across thousands of frames takes seconds and shows only a blur, so
// a far target is approached from one view's width away. null when the
// target is near enough to glide to.
export function approachScrollLeft(from, to, viewWidth) {
  if (Math.abs(to - from) <= 2 * viewWidth) return null
  return to > from ? to - viewWidth : to + viewWidth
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

// A wheel turned over the strip, as a sideways scroll in pixels: the
// vertical wheel of a mouse moves the strip along, a sideways swipe stays
// as it is. `deltaMode` 1 counts lines, 2 pages.
export function sidewaysWheelDelta({ deltaX, deltaY, deltaMode }, viewWidth) {
  const delta = Math.abs(deltaY) > Math.abs(deltaX) ? deltaY : deltaX
  if (deltaMode === 1) return delta * 40
  if (deltaMode === 2) return delta * viewWidth
  return delta
}
