// SPDX-License-Identifier: GPL-3.0-or-later
import { describe, expect, it, vi } from 'vitest'
import * as chooser from './folderChooser.js'

// A tiny backend: folders as a map from path to subfolder names.
function fakeBackend(tree) {
  const calls = []
  const call = vi.fn(async (method, ...args) => {
    calls.push([method, ...args])
    if (method === 'ListFolders') {
      const [path] = args
      if (!(path in tree)) throw new Error(`list folders: stat ${path}: no such file or directory`)
      const parent = path === '/' ? '' : path.slice(0, path.lastIndexOf('/')) || '/'
      return { Path: path, Parent: parent, Folders: tree[path] }
    }
    if (method === 'CreateFolder') {
      const [parent, name] = args
      const created = chooser.childPath(parent, name)
      if (created in tree) throw new Error(`create folder: mkdir ${created}: file exists`)
      tree[parent] = [...tree[parent], name].sort()
      tree[created] = []
      return created
    }
    if (method === 'AnswerFolderDialog') return null
    throw new Error(`unexpected ${method}`)
  })
  return { call, calls }
}

const tree = () => ({ '/': ['home'], '/home': ['ann'], '/home/ann': ['Photos', 'Work'], '/home/ann/Photos': [], '/home/ann/Work': [] })

describe('folder chooser', () => {
  it('opens at the default folder and walks down and up', async () => {
    const { call } = fakeBackend(tree())
    const s = chooser.closedChooser()
    await chooser.openChooser(s, { Id: '7', Title: 'Выберите папку с фотографиями', DefaultDirectory: '/home/ann', CanCreateFolders: false }, call)
    expect(s).toMatchObject({ open: true, id: '7', title: 'Выберите папку с фотографиями', path: '/home/ann', parent: '/home', folders: ['Photos', 'Work'], busy: false, error: '' })
    await chooser.enterFolder(s, 'Photos', call)
    expect(s.path).toBe('/home/ann/Photos')
    await chooser.goUp(s, call)
    await chooser.goUp(s, call)
    await chooser.goUp(s, call)
    expect(s).toMatchObject({ path: '/', parent: '', folders: ['home'] })
    await chooser.goUp(s, call) // nothing above the root
    expect(s.path).toBe('/')
  })

  it('keeps its place and shows the error when a folder cannot be listed', async () => {
    const { call } = fakeBackend(tree())
    const s = chooser.closedChooser()
    await chooser.openChooser(s, { Id: '1', DefaultDirectory: '/home' }, call)
    await chooser.listFolder(s, '/nowhere', call)
    expect(s).toMatchObject({ path: '/home', folders: ['ann'], error: 'Не удалось открыть папку. Папка не найдена: её переместили, удалили или отключили диск.' })
    await chooser.enterFolder(s, 'ann', call)
    expect(s.error).toBe('')
  })

  it('falls back to the root when the start folder cannot be listed', async () => {
    const { call } = fakeBackend(tree())
    const s = chooser.closedChooser()
    await chooser.openChooser(s, { Id: '1', DefaultDirectory: '/gone' }, call)
    expect(s).toMatchObject({ path: '/', folders: ['home'], error: '' })
  })

  it('uses only the answer of the latest listing', async () => {
    const resolvers = {}
    const call = vi.fn((method, path) => new Promise((resolve) => (resolvers[path] = () => resolve({ Path: path, Parent: '/', Folders: [path] }))))
    const s = chooser.closedChooser()
    const opening = chooser.openChooser(s, { Id: '1', DefaultDirectory: '/a' }, call)
    const second = chooser.listFolder(s, '/b', call)
    resolvers['/b']()
    await second
    resolvers['/a']()
    await opening
    expect(s.path).toBe('/b')
    expect(s.busy).toBe(false)
  })

  it('creates a folder only where allowed and with a good name', async () => {
    const { call, calls } = fakeBackend(tree())
    const s = chooser.closedChooser()
    await chooser.openChooser(s, { Id: '2', DefaultDirectory: '/home/ann', CanCreateFolders: false }, call)
    expect(await chooser.createFolder(s, 'Export', call)).toBe(false)
    expect(calls.some(([m]) => m === 'CreateFolder')).toBe(false)

    await chooser.openChooser(s, { Id: '3', DefaultDirectory: '/home/ann', CanCreateFolders: true }, call)
    expect(await chooser.createFolder(s, '..', call)).toBe(false)
    expect(s.error).toBe('Недопустимое имя папки')
    expect(await chooser.createFolder(s, ' Export ', call)).toBe(true)
    expect(calls).toContainEqual(['CreateFolder', '/home/ann', 'Export'])
    expect(s).toMatchObject({ path: '/home/ann/Export', folders: [], error: '' })

    await chooser.goUp(s, call)
    expect(await chooser.createFolder(s, 'Work', call)).toBe(false)
    expect(s.error).toBe('Не удалось создать папку. Папка или файл с таким именем уже есть.')
    expect(s.path).toBe('/home/ann')
  })

  it('answers with the chosen path or with "" and closes', async () => {
    const { call, calls } = fakeBackend(tree())
    const s = chooser.closedChooser()
    await chooser.openChooser(s, { Id: '4', DefaultDirectory: '/home/ann' }, call)
    await chooser.answerChooser(s, '/home/ann', call)
    expect(s.open).toBe(false)
    await chooser.openChooser(s, { Id: '5', DefaultDirectory: '/home/ann' }, call)
    await chooser.answerChooser(s, '', call)
    await chooser.answerChooser(s, '', call) // already closed: no second answer
    expect(calls.filter(([m]) => m === 'AnswerFolderDialog')).toEqual([
      ['AnswerFolderDialog', '4', '/home/ann'],
      ['AnswerFolderDialog', '5', ''],
    ])
  })

  it('stays open on a refused choice and closes on a refused cancel', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {})
    const call = vi.fn(async (method, ...args) => {
      if (method === 'AnswerFolderDialog') throw new Error(`answer folder dialog: no open dialog "${args[0]}"`)
      return { Path: args[0], Parent: '', Folders: [] }
    })
    const s = chooser.closedChooser()
    await chooser.openChooser(s, { Id: '9', DefaultDirectory: '/' }, call)
    await chooser.answerChooser(s, '/', call)
    expect(s).toMatchObject({ open: true, error: 'Не удалось выбрать папку. Подробности записаны в журнал.' })
    await chooser.answerChooser(s, '', call)
    expect(s.open).toBe(false)
    expect(errors).toHaveBeenCalledTimes(1)
    errors.mockRestore()
  })
})
