// SPDX-License-Identifier: GPL-3.0-or-later
// Coalesces a stream of progress reports: `apply` sees the latest one once
// per animation frame, however many arrive in between (a listing sends one
// per frame of the folder).
export function progressPainter(
  apply,
  { frame = (fn) => requestAnimationFrame(fn), cancelFrame = (id) => cancelAnimationFrame(id) } = {},
) {
  let latest = null
  let pending = 0
  const paint = () => {
    pending = 0
    apply(latest)
  }
  return {
    push(report) {
      latest = report
      if (!pending) pending = frame(paint)
    },
    cancel() {
      if (pending) cancelFrame(pending)
      pending = 0
    },
  }
}
