// SPDX-License-Identifier: GPL-3.0-or-later
// Ends the current task and goes on in a new one, so that input and
// painting can run in between. A message is not clamped like a timer.
export function yieldToPage() {
  if (globalThis.scheduler?.yield) return globalThis.scheduler.yield()
  return new Promise((resolve) => {
    const channel = new MessageChannel()
    channel.port1.onmessage = () => {
      channel.port1.close()
      resolve()
    }
    channel.port2.postMessage(null)
  })
}
