// SPDX-License-Identifier: GPL-3.0-or-later
// Repeats of a held arrow key, applied once per animation frame. Every
// repeat counts, but the page renders (strip, viewer, metadata) once for
// however many arrived since the last frame, so key events never queue up
// behind rendering and the selection stops when the key is released.
// `onHolding(true)` while repeats keep coming, `onHolding(false)` once none
// has come for `settleMs`: the viewer shows thumbnails meanwhile.
// The desktop window's web view queues key events while the page renders,
// and the window says at once when a repeating key is let go
// (`repeatEnded`): the repeats still queued then are dropped, so the
// selection stops where it was when the key went up.
export const HOLD_SETTLE_MS = 200

export function createHeldSteps(
  apply,
  {
    onHolding = () => {},
    settleMs = HOLD_SETTLE_MS,
    frame = (fn) => requestAnimationFrame(fn),
    cancelFrame = (h) => cancelAnimationFrame(h),
    setTimer = (fn, ms) => setTimeout(fn, ms),
    clearTimer = (h) => clearTimeout(h),
  } = {},
) {
  let pending = 0
  let handle = null
  let settle = null
  let repeating = false // the last key event was a step's repeat
  let ended = false // its key was let go: drop its repeats still queued

  // Applies what is pending now: before any other key, so that a mark
  // lands on the frame the arrows reached.
  function flush() {
    if (handle !== null) cancelFrame(handle)
    handle = null
    const steps = pending
    pending = 0
    if (steps !== 0) apply(steps)
  }

  function add(steps) {
    if (ended) return
    repeating = true
    pending += steps
    if (handle === null) {
      handle = frame(() => {
        handle = null
        flush()
      })
    }
    if (settle === null) onHolding(true)
    else clearTimer(settle)
    settle = setTimer(() => {
      settle = null
      onHolding(false)
    }, settleMs)
  }

  // Any key pressed anew (not a repeat): a new hold may begin.
  function pressed() {
    repeating = false
    ended = false
  }

  // Heard from the window. A notice that comes after a new press belongs to
  // a hold that is over already, and leaves the new one alone.
  function repeatEnded() {
    if (repeating) ended = true
  }

  return { add, flush, pressed, repeatEnded }
}
