// SPDX-License-Identifier: GPL-3.0-or-later
// The page-drawn folder chooser: the backend asks with the event
// "dialog:choose-folder" and blocks until the page answers the dialog's id
// with a path ("" = cancelled). These functions change a plain state
// object (the root makes it reactive) and talk to the backend through the
// injected `call`.
import { userErrorMessage } from './userErrors.js'
import { folderNameProblem } from './folderName.js'

export function closedChooser() {
  return {
    open: false,
    id: '',
    title: '',
    canCreateFolders: false,
    path: '',
    parent: '',
    folders: [],
    error: '',
    busy: false,
    seq: 0, // the latest listing request; older answers are ignored
  }
}

function reset(state) {
  Object.assign(state, closedChooser(), { seq: state.seq + 1 })
}

// Shows the chooser for a request from the backend and lists its start folder.
export async function openChooser(state, request, call) {
  const req = request || {}
  reset(state)
  Object.assign(state, {
    open: true,
    id: String(req.Id ?? ''),
    title: req.Title || '',
    canCreateFolders: !!req.CanCreateFolders,
  })
  await listFolder(state, req.DefaultDirectory || '/', call)
  // A start folder that cannot be listed leaves the chooser nowhere: start at the root.
  if (state.open && state.path === '' && state.id === String(req.Id ?? '')) await listFolder(state, '/', call)
}

// Lists `path`; on failure the chooser stays where it was and shows why.
export async function listFolder(state, path, call) {
  const seq = ++state.seq
  const id = state.id
  state.busy = true
  try {
    const listing = await call('ListFolders', path)
    if (seq !== state.seq || id !== state.id) return
    state.path = listing.Path
    state.parent = listing.Parent || ''
    state.folders = Array.isArray(listing.Folders) ? listing.Folders : []
    state.error = ''
  } catch (err) {
    if (seq !== state.seq || id !== state.id) return
    console.warn('Ошибка чтения папки в окне выбора:', err)
    state.error = userErrorMessage('choose-folder', err)
  } finally {
    if (seq === state.seq) state.busy = false
  }
}

export function childPath(parent, name) {
  return parent.endsWith('/') ? parent + name : `${parent}/${name}`
}

export async function enterFolder(state, name, call) {
  await listFolder(state, childPath(state.path, name), call)
}

export async function goUp(state, call) {
  if (state.parent) await listFolder(state, state.parent, call)
}

// Creates `name` in the current folder and moves into it. Returns true when
// the folder was made.
export async function createFolder(state, name, call) {
  if (!state.canCreateFolders) return false
  const problem = folderNameProblem(name)
  if (problem) {
    state.error = problem
    return false
  }
  try {
    const created = await call('CreateFolder', state.path, name.trim())
    await listFolder(state, created, call)
    return true
  } catch (err) {
    console.warn('Ошибка создания папки:', err)
    state.error = userErrorMessage('create-folder', err)
    return false
  }
}

// Answers the open dialog with `path` ("" = cancel) and closes the chooser.
// A refused choice (the folder vanished meanwhile) keeps it open with the
// reason; a refused cancel means the dialog is already gone (answered in
// another page, or ended with the program), so the chooser closes anyway.
export async function answerChooser(state, path, call) {
  if (!state.open) return
  const id = state.id
  try {
    await call('AnswerFolderDialog', id, path)
  } catch (err) {
    if (path !== '' && state.open && state.id === id) {
      console.warn('Ошибка ответа на выбор папки:', err)
      state.error = userErrorMessage('choose-answer', err)
      return
    }
    console.error('Ошибка ответа на выбор папки:', err)
  }
  if (state.id === id) reset(state)
}
