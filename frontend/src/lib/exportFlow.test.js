// SPDX-License-Identifier: GPL-3.0-or-later
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { cancelSubfolder, confirmSubfolder, idleExport, saveExportSetting, startExport } from './exportFlow.js'

function deferred() {
  let resolve, reject
  const promise = new Promise((res, rej) => ((resolve = res), (reject = rej)))
  return { promise, resolve, reject }
}

// The backend and the page as the flow sees them.
function world({ chosen = '/out', folder = '/photos', paths = ['/photos/a.NEF', '/photos/b.jpg', '/photos/c.jpg'] } = {}) {
  const listeners = new Set()
  const w = {
    calls: [],
    dialogs: [chosen].flat(),
    exportResult: null, // a deferred, or null for an immediate success
    revealError: null,
    timer: null,
    deps: {
      call: vi.fn(async (method, ...args) => {
        w.calls.push([method, ...args])
        if (method === 'OpenExportDialog') return w.dialogs.shift() ?? ''
        if (method === 'ExportFiles') return w.exportResult ? w.exportResult.promise : null
        if (method === 'RevealFile') {
          if (w.revealError) throw w.revealError
          return null
        }
        throw new Error(`unexpected ${method}`)
      }),
      on: vi.fn((name, fn) => {
        expect(name).toBe('export:progress')
        listeners.add(fn)
        return () => listeners.delete(fn)
      }),
      selectedPaths: () => paths,
      currentFolder: () => folder,
      alert: vi.fn(),
      wait: vi.fn(() => {
        w.timer = deferred()
        return w.timer.promise
      }),
    },
    emit: (p) => [...listeners].forEach((fn) => fn(p)),
    listeners,
  }
  return w
}

let log
beforeEach(() => {
  log = vi.spyOn(console, 'error').mockImplementation(() => {})
})
afterEach(() => log.mockRestore())

describe('export flow', () => {
  it('copies the selection into the chosen folder with progress, then reveals and hides after 1200 ms', async () => {
    const w = world()
    w.exportResult = deferred()
    const s = idleExport()
    const run = startExport(s, false, true, w.deps)
    await vi.waitFor(() => expect(s.progress.active).toBe(true))
    expect(s.progress).toMatchObject({ done: false, current: 0, total: 3, percent: 0, currentFile: '' })
    expect(w.calls).toEqual([
      ['OpenExportDialog', { DefaultDirectory: '' }],
      ['ExportFiles', ['/photos/a.NEF', '/photos/b.jpg', '/photos/c.jpg'], '/out', false],
    ])
    w.emit({ current: 1, total: 3, fileName: 'a.NEF' })
    w.emit({ current: 2, total: 3, fileName: 'b.jpg' })
    expect(s.progress).toMatchObject({ current: 2, percent: 67, currentFile: 'b.jpg' })

    w.exportResult.resolve(null)
    await vi.waitFor(() => expect(w.deps.wait).toHaveBeenCalledWith(1200))
    // The last event never came, yet the copy is complete.
    expect(s.progress).toMatchObject({ active: true, done: true, percent: 100, current: 3 })
    expect(w.calls.at(-1)).toEqual(['RevealFile', '/out'])
    expect(w.listeners.size).toBe(0)
    w.timer.resolve()
    await run
    expect(s.progress.active).toBe(false)
    expect(s.lastExportFolder).toBe('/out')

    // The next dialog opens where the last export went.
    w.dialogs = ['']
    await startExport(s, true, false, w.deps)
    expect(w.calls.at(-1)).toEqual(['OpenExportDialog', { DefaultDirectory: '/out' }])
    expect(s.busy).toBe(false)
  })

  it('shows a failure in the alert, logs it and closes the overlay at once', async () => {
    const w = world()
    w.exportResult = deferred()
    const s = idleExport()
    const run = startExport(s, true, true, w.deps)
    await vi.waitFor(() => expect(s.progress.active).toBe(true))
    const err = new Error('failed to copy a.NEF: no space left on device')
    w.exportResult.reject(err)
    await run
    expect(w.deps.alert).toHaveBeenCalledWith('Не удалось экспортировать фотографии. На диске не хватает места.')
    expect(log).toHaveBeenCalledWith('Ошибка экспорта:', err)
    expect(s.progress.active).toBe(false)
    expect(w.listeners.size).toBe(0)
    expect(w.calls.map(([m]) => m)).toEqual(['OpenExportDialog', 'ExportFiles'])
    expect(w.deps.wait).not.toHaveBeenCalled()
  })

  it('a failed reveal is only logged and the overlay still closes', async () => {
    const w = world()
    w.revealError = new Error('reveal: no file manager')
    const s = idleExport()
    const run = startExport(s, true, true, w.deps)
    await vi.waitFor(() => expect(w.deps.wait).toHaveBeenCalled())
    expect(log).toHaveBeenCalledWith('Не удалось показать папку /out:', w.revealError)
    w.timer.resolve()
    await run
    expect(s.progress.active).toBe(false)
  })

  it.each([
    ['the open folder', '/photos', '  best  ', '/photos/best'],
    ['the open folder with a trailing slash', '/photos/', 'отбор', '/photos/отбор'],
  ])('picking %s offers the subfolder dialog and exports into the subfolder', async (_, chosen, name, dest) => {
    const w = world({ chosen, folder: chosen })
    const s = idleExport()
    s.subfolderName = 'left over'
    await startExport(s, true, false, w.deps)
    expect(s).toMatchObject({ isSubfolderDialogVisible: true, subfolderName: 'отбор', busy: true })
    expect(s.pendingExport).toEqual({ destDir: chosen, copyXMPValue: true, showAfterExportValue: false })
    expect(w.calls.map(([m]) => m)).toEqual(['OpenExportDialog'])

    s.subfolderName = name
    const run = confirmSubfolder(s, w.deps)
    expect(s).toMatchObject({ isSubfolderDialogVisible: false, pendingExport: null })
    await vi.waitFor(() => expect(w.deps.wait).toHaveBeenCalled())
    expect(w.calls[1]).toEqual(['ExportFiles', expect.any(Array), dest, true])
    w.timer.resolve()
    await run
    expect(s.lastExportFolder).toBe(dest)
  })

  it('an invalid name confirms nothing; cancel forgets the pending export', async () => {
    const w = world({ chosen: '/photos' })
    const s = idleExport()
    await startExport(s, true, false, w.deps)
    for (const bad of ['', '  ', '.', '..', 'a/b', 'a\\b']) {
      s.subfolderName = bad
      await confirmSubfolder(s, w.deps)
    }
    expect(s.isSubfolderDialogVisible).toBe(true)
    cancelSubfolder(s)
    expect(s).toMatchObject({ isSubfolderDialogVisible: false, pendingExport: null, busy: false })
    await confirmSubfolder(s, w.deps)
    expect(w.calls.map(([m]) => m)).toEqual(['OpenExportDialog'])
  })

  it('ignores a second start while one export is under way, then accepts one', async () => {
    const w = world({ chosen: ['/out', '/out2'] })
    w.exportResult = deferred()
    const s = idleExport()
    const first = startExport(s, true, false, w.deps)
    await vi.waitFor(() => expect(s.progress.active).toBe(true))
    await expect(startExport(s, true, false, w.deps)).resolves.toBe(false)
    expect(w.calls.filter(([m]) => m === 'OpenExportDialog')).toHaveLength(1)
    w.exportResult.resolve(null)
    await vi.waitFor(() => expect(w.deps.wait).toHaveBeenCalled())
    w.timer.resolve()
    await first
    w.exportResult = null
    const second = startExport(s, true, false, w.deps)
    await vi.waitFor(() => expect(w.deps.wait).toHaveBeenCalledTimes(2))
    w.timer.resolve()
    await expect(second).resolves.toBe(true)
    expect(w.calls.filter(([m]) => m === 'ExportFiles').map((c) => c[2])).toEqual(['/out', '/out2'])
  })
})

describe('saveExportSetting', () => {
  it('writes the mirror at once and restores it when saving fails', async () => {
    const mirror = { value: true }
    const ok = vi.fn(async () => null)
    await saveExportSetting(mirror, 'SetCopyXMP', false, ok)
    expect(ok).toHaveBeenCalledWith('SetCopyXMP', false)
    expect(mirror.value).toBe(false)

    const err = new Error('write settings: read-only file system')
    const pending = saveExportSetting(mirror, 'SetCopyXMP', true, async () => {
      throw err
    })
    expect(mirror.value).toBe(true)
    await pending
    expect(mirror.value).toBe(false)
    expect(log).toHaveBeenCalledWith('Ошибка сохранения настройки экспорта:', err)
  })
})
