// SPDX-License-Identifier: GPL-3.0-or-later
// Selection rules over the filtered list. Lists are replaced, never changed
// in place, so every change is seen once by the watchers. Positions are
// positions in the filtered list; records are compared by identity.

// A click on a thumbnail, with the modifier states of the click.
export function clickSelection(filtered, selected, anchor, image, { metaKey, ctrlKey, shiftKey }) {
  const p = filtered.indexOf(image)
  if (shiftKey && anchor !== -1) {
    const from = Math.min(anchor, p)
    const to = Math.max(anchor, p)
    return { selected: filtered.slice(from, to + 1), anchor }
  }
  if (metaKey || ctrlKey) {
    const next = selected.includes(image) ? selected.filter((s) => s !== image) : [...selected, image]
    return { selected: next, anchor: p }
  }
  return { selected: [image], anchor: p }
}

// Target position of an arrow step, or -1 when there is nothing to select.
// No wrap-around; a last selected frame that is filtered out starts over.
export function stepTarget(filtered, lastSelected, direction) {
  if (filtered.length === 0) return -1
  const i = lastSelected ? filtered.indexOf(lastSelected) : -1
  if (i === -1) return 0
  return direction === 'prev' ? Math.max(0, i - 1) : Math.min(filtered.length - 1, i + 1)
}

// Target position of `steps` arrow steps at once (negative: back), the
// same as that many single steps.
export function stepsTarget(filtered, lastSelected, steps) {
  if (filtered.length === 0) return -1
  let i = lastSelected ? filtered.indexOf(lastSelected) : -1
  if (i === -1) {
    // The first step starts over at the first frame.
    if (steps === 0) return 0
    i = 0
    steps -= Math.sign(steps)
  }
  return Math.min(filtered.length - 1, Math.max(0, i + steps))
}

export function jumpTarget(filtered, edge) {
  if (filtered.length === 0) return -1
  return edge === 'start' ? 0 : filtered.length - 1
}

// Where auto-advance lands after a mark: past the marked frame when it is
// still shown, else on the frame that took its place. -1: the list is empty.
export function advanceTarget(filtered, anchorImage, anchorPosition) {
  if (filtered.length === 0) return -1
  const q = anchorImage ? filtered.indexOf(anchorImage) : -1
  const target = q !== -1 ? q + 1 : anchorPosition
  return Math.min(filtered.length - 1, Math.max(0, target))
}
