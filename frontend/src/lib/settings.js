// SPDX-License-Identifier: GPL-3.0-or-later
// The user settings the page mirrors, read from the backend at once.

export const defaultSettings = Object.freeze({
  copyXMP: true,
  showAfterExport: false,
  autoAdvanceAfterImageChange: false,
  keepZoomBetweenFrames: true,
  showHistogram: false,
  showRawHistogram: false,
  showFrameScores: false,
  burstGapMs: 1000,
})

// The bound getter of each setting.
const GETTERS = {
  copyXMP: 'GetCopyXMP',
  showAfterExport: 'GetShowAfterExport',
  autoAdvanceAfterImageChange: 'GetAutoAdvanceAfterImageChange',
  keepZoomBetweenFrames: 'GetKeepZoomBetweenFrames',
  showHistogram: 'GetShowHistogram',
  showRawHistogram: 'GetShowRawHistogram',
  showFrameScores: 'GetShowFrameScores',
  burstGapMs: 'GetBurstGapMs',
}

// Resolves with all the values, asked for at once, or rejects with the
// first failure (the caller then keeps the defaults for all of them).
export async function readSettings(call) {
  const names = Object.keys(GETTERS)
  const values = await Promise.all(names.map((name) => call(GETTERS[name])))
  return Object.fromEntries(names.map((name, i) => [name, values[i]]))
}
