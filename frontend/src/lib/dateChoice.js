// SPDX-License-Identifier: GPL-3.0-or-later
// Before a folder is listed the page asks for its frames grouped by day and,
// with more than one day, lets the user pick one. These functions change a
// plain state object (the root makes it reactive).
//
// The answer of chooseCaptureDate is { group } with the chosen DateGroup, or
// { group: null } for all dates, or null when cancelled.

export function idleDateChoice() {
  return {
    dateGroups: [],
    highlightedDate: null,
    isDateScanActive: false,
    isDateModalVisible: false,
    pending: null, // completes the running choice
    seq: 0, // the latest choice; an older one that is still scanning gives up
  }
}

function answer(state, value) {
  const resolve = state.pending
  state.pending = null
  state.isDateModalVisible = false
  if (resolve) resolve(value)
}

export async function chooseCaptureDate(state, folder, call) {
  // A newer folder change supersedes one still waiting for its answer.
  answer(state, null)
  const seq = ++state.seq
  state.isDateScanActive = true
  let groups
  try {
    groups = await call('ScanDateGroups', folder)
  } catch (err) {
    console.error('Ошибка при анализе дат съёмки:', err)
    if (seq === state.seq) state.isDateScanActive = false
    return null
  }
  if (seq !== state.seq) return null
  state.isDateScanActive = false
  state.dateGroups = Array.isArray(groups) ? groups : []
  if (state.dateGroups.length <= 1) return { group: null }
  state.highlightedDate = null
  state.isDateModalVisible = true
  return new Promise((resolve) => {
    state.pending = resolve
  })
}

export function highlightDate(state, date) {
  state.highlightedDate = date
}

export function totalCount(groups) {
  return groups.reduce((sum, g) => sum + (g.Count || 0), 0)
}

export function confirmDate(state) {
  if (!state.pending) return
  const group =
    state.highlightedDate === null ? null : state.dateGroups.find((g) => g.Date === state.highlightedDate) || null
  answer(state, { group })
}

export function cancelDate(state) {
  answer(state, null)
}
