// SPDX-License-Identifier: GPL-3.0-or-later
// The folders visited, as a list and a position in it.

export function emptyHistory() {
  return { folderHistory: [], historyIndex: -1 }
}

// Drops every entry after the current one and appends `path` as current.
// The same path may stand in the list several times.
export function recordVisit({ folderHistory, historyIndex }, path) {
  const kept = folderHistory.slice(0, historyIndex + 1)
  kept.push(path)
  return { folderHistory: kept, historyIndex: kept.length - 1 }
}

export function canGoBack({ historyIndex }) {
  return historyIndex > 0
}

export function canGoForward({ folderHistory, historyIndex }) {
  return historyIndex < folderHistory.length - 1
}
