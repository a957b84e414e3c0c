// SPDX-License-Identifier: GPL-3.0-or-later
// The user settings the page mirrors, read from the backend at once.

export const defaultSettings = Object.freeze({
  copyXMP: true,
  showAfterExport: false,
  autoAdvanceAfterImageChange: false,
  keepZoomBetweenFrames: true,
  showHistogram: false,
})

// Resolves with all the values, or rejects with the first failure (the
// caller then keeps the defaults for all three).
export async function readSettings(call) {
  const [copyXMP, showAfterExport, autoAdvanceAfterImageChange, keepZoomBetweenFrames, showHistogram] =
    await Promise.all([
      call('GetCopyXMP'),
      call('GetShowAfterExport'),
      call('GetAutoAdvanceAfterImageChange'),
      call('GetKeepZoomBetweenFrames'),
      call('GetShowHistogram'),
    ])
  return { copyXMP, showAfterExport, autoAdvanceAfterImageChange, keepZoomBetweenFrames, showHistogram }
}
