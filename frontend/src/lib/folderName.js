// SPDX-License-Identifier: GPL-3.0-or-later
// Checks a new folder's name before asking the backend; the backend checks
// again. Returns "" when acceptable, else the text to show.
export function folderNameProblem(name) {
  const n = (name || '').trim()
  if (n === '') return 'Введите имя папки'
  if (n === '.' || n === '..') return 'Недопустимое имя папки'
  if (n.includes('/') || n.includes('\0')) return 'Имя папки не может содержать «/»'
  return ''
}
