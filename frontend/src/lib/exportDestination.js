// SPDX-License-Identifier: GPL-3.0-or-later
// The subfolder offered when the user exports into the open folder itself.

export const DEFAULT_SUBFOLDER_NAME = 'отбор'

export function isValidSubfolderName(name) {
  const n = (name || '').trim()
  if (n === '' || n === '.' || n === '..') return false
  return !n.includes('/') && !n.includes('\\')
}

// Joins with the separator the destination already uses (a backslash when
// it holds one), without doubling a trailing one.
export function subfolderDestination(destDir, name) {
  const sep = destDir.includes('\\') ? '\\' : '/'
  return destDir.endsWith(sep) ? destDir + name : destDir + sep + name
}
