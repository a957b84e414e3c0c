// The three user settings the page mirrors, read from the backend at once.

export const defaultSettings = Object.freeze({
  copyXMP: true,
  showAfterExport: false,
  autoAdvanceAfterImageChange: false,
})

// Resolves with all three values, or rejects with the first failure (the
// caller then keeps the defaults for all three).
export async function readSettings(call) {
  const [copyXMP, showAfterExport, autoAdvanceAfterImageChange] = await Promise.all([
    call('GetCopyXMP'),
    call('GetShowAfterExport'),
    call('GetAutoAdvanceAfterImageChange'),
  ])
  return { copyXMP, showAfterExport, autoAdvanceAfterImageChange }
}
