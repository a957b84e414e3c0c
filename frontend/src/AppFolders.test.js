// SPDX-License-Identifier: GPL-3.0-or-later
// The root's folder changes, date choice, filters and export wiring, against
// a mocked backend.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'

const backend = vi.hoisted(() => ({
  methods: {},
  listeners: new Map(),
  calls: [],
}))
vi.mock('./bridge.js', () => {
  const call = vi.fn(async (method, ...args) => {
    backend.calls.push([method, ...args])
    const impl = backend.methods[method]
    if (!impl) throw new Error(`unknown method ${method}`)
    return impl(...args)
  })
  return {
    call,
    callSliced: call,
    on: vi.fn((name, fn) => {
      if (!backend.listeners.has(name)) backend.listeners.set(name, new Set())
      backend.listeners.get(name).add(fn)
      return () => backend.listeners.get(name).delete(fn)
    }),
  }
})
import App from './App.vue'

const file = (name, Rating = 0, Label = '') => ({ Path: `/photos/${name}`, Name: name, Rating, Label, HasCompanion: false })
const day = (Date, files) => ({ Date, Count: files.length, Files: files })
const may1 = day('2024-05-01', [file('a.jpg')])
const may2 = day('2024-05-02', [file('b.jpg'), file('c.jpg')])

let wrapper
let folders // the folder dialog's answers, in order
beforeEach(() => {
  backend.listeners = new Map()
  backend.calls = []
  document.body.innerHTML = ''
  folders = []
  backend.methods = {
    GetCopyXMP: () => true,
    GetShowAfterExport: () => false,
    GetAutoAdvanceAfterImageChange: () => false,
    GetKeepZoomBetweenFrames: () => true,
    GetShowHistogram: () => false,
    GetShowRawHistogram: () => false,
    GetShowFrameScores: () => false,
    GetBurstGapMs: () => 1000,
    GetShellInfo: () => ({ NativeMenu: true, NativeDialogs: true }),
    OpenFolderDialog: () => folders.shift() ?? '',
    TakeStartFolder: () => '',
    ScanDateGroups: (folder) => (folder === '/photos' ? [may2, may1] : []),
    ListFiles: () => [...may2.Files, ...may1.Files],
    ListFilesForSelection: (files) => files,
    SetExportMenuEnabled: () => null,
    GetImageMetadata: () => ({}),
    PreGenerateThumbs: () => null,
  }
})
afterEach(() => {
  wrapper?.unmount()
  wrapper = null
})

const $ = (sel) => document.body.querySelector(sel)
const $$ = (sel) => [...document.body.querySelectorAll(sel)]
const click = async (el) => {
  el.click()
  await flushPromises()
}
const breadcrumb = () => ({ path: $('.bc').getAttribute('title'), count: $('.bc__count')?.textContent.trim() ?? '' })
const called = (m) => backend.calls.filter(([name]) => name === m)

async function openFolder(path) {
  folders.push(path)
  for (const fn of backend.listeners.get('menu:open-folder')) fn()
  await flushPromises()
}

describe('App folders', () => {
  it('asks for the day of a folder with two dates and lists only that day', async () => {
    wrapper = mount(App, { attachTo: document.body })
    await flushPromises()
    await openFolder('/photos')
    expect(called('ScanDateGroups')).toEqual([['ScanDateGroups', '/photos']])
    expect($('.date-modal')).not.toBeNull()
    expect(called('ListFiles')).toHaveLength(0)

    const option = $$('.date-modal__option').find((o) => o.textContent.includes('1 мая'))
    await click(option)
    await click($('.date-modal__button.primary'))
    expect(called('ListFilesForSelection')).toEqual([['ListFilesForSelection', may1.Files]])
    expect(breadcrumb()).toEqual({ path: '/photos', count: '1 кадр · среда, 1 мая 2024 г.' })
    expect($('.date-modal')).toBeNull()

    // Cancelling the chooser for the same folder leaves everything as it was.
    await openFolder('/photos')
    await click($('.date-modal__close'))
    expect(breadcrumb()).toEqual({ path: '/photos', count: '1 кадр · среда, 1 мая 2024 г.' })
    expect(called('ListFilesForSelection')).toHaveLength(1)

    // All dates: the whole folder, no date label.
    await openFolder('/photos')
    await click($('.date-modal__button.primary'))
    expect(called('ListFiles')).toEqual([['ListFiles', '/photos']])
    expect(breadcrumb()).toEqual({ path: '/photos', count: '3 кадра' })
  })

  it('opens the folders the desktop hands over as if chosen in the dialog', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {})
    let start = '/photos'
    backend.methods.TakeStartFolder = () => {
      const folder = start
      start = ''
      return folder
    }
    backend.methods.ScanDateGroups = (folder) => {
      if (folder === '/gone') throw new Error('open /gone: no such file or directory')
      return folder === '/photos' ? [may2, may1] : []
    }
    wrapper = mount(App, { attachTo: document.body })
    await flushPromises()
    // The command line's folder: the date choice first, as after the dialog.
    expect(called('ScanDateGroups')).toEqual([['ScanDateGroups', '/photos']])
    await click($('.date-modal__button.primary'))
    expect(breadcrumb()).toEqual({ path: '/photos', count: '3 кадра' })

    // A drop: into the history like any visit.
    for (const fn of backend.listeners.get('folder:open')) fn('/dropped')
    await flushPromises()
    expect(breadcrumb().path).toBe('/dropped')
    expect($$('.bc__nav-btn')[0].disabled).toBe(false)

    // A folder that is not there: the usual error, nothing changes.
    for (const fn of backend.listeners.get('folder:open')) fn('/gone')
    await flushPromises()
    expect(breadcrumb().path).toBe('/dropped')
    expect(errors).toHaveBeenCalledWith('Ошибка при анализе дат съёмки:', expect.objectContaining({ message: 'open /gone: no such file or directory' }))
    expect(called('ListFiles').map(([, f]) => f)).toEqual(['/photos', '/dropped'])
    expect(called('TakeStartFolder')).toHaveLength(1)
    expect(called('OpenFolderDialog')).toHaveLength(0)
    errors.mockRestore()
  })

  it('goes back and forward through the history, asking for the date again', async () => {
    wrapper = mount(App, { attachTo: document.body })
    await flushPromises()
    await openFolder('/other') // one date: no chooser
    await openFolder('/photos')
    await click($('.date-modal__button.primary'))
    const [back, forward] = $$('.bc__nav-btn')
    expect([back.disabled, forward.disabled]).toEqual([false, true])

    await click(back)
    expect(breadcrumb().path).toBe('/other')
    expect([back.disabled, forward.disabled]).toEqual([true, false])
    await click(forward)
    expect($('.date-modal')).not.toBeNull() // asked again
    await click($('.date-modal__button.secondary')) // and cancelled: stays
    expect(breadcrumb().path).toBe('/other')
    await click(forward)
    await click($('.date-modal__button.primary'))
    expect(breadcrumb().path).toBe('/photos')
    expect(called('ListFiles').map(([, f]) => f)).toEqual(['/other', '/photos', '/other', '/photos'])
  })

  it('resets the filters before a load, and the backslash key puts them aside and back', async () => {
    wrapper = mount(App, { attachTo: document.body })
    await flushPromises()
    await openFolder('/other')
    await click($('.fb'))
    await click($$('.fp__radio input')[1])
    await click($('.fp__dot[title="Синяя"]'))
    await click($('.fp__dot[title="Красная"]'))
    const summary = () => $('.fb__text').textContent
    expect(summary()).toBe('Без отклонённых · 2 цвет. меток')

    const key = async (k) => {
      window.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true }))
      await flushPromises()
    }
    await key('\\')
    expect(summary()).toBe('Фильтры')
    await key('ё')
    expect(summary()).toBe('Без отклонённых · 2 цвет. меток')
    expect($$('.fp__dot--on').map((d) => d.title)).toEqual(['Красная', 'Синяя'])

    // Opening a folder, even the same one, resets them; the key brings them back.
    await key('\\')
    await key('\\')
    await openFolder('/other')
    expect(summary()).toBe('Фильтры')
    await key('\\')
    expect(summary()).toBe('Фильтры')
  })

  it('exports the whole selection, a frame hidden by a filter included, once at a time', async () => {
    let finish
    backend.methods.OpenExportDialog = () => '/out'
    backend.methods.ExportFiles = () => new Promise((resolve) => (finish = resolve))
    backend.methods.ListFiles = () => [file('a.jpg'), file('b.jpg', -1), file('c.jpg'), file('d.jpg')]
    wrapper = mount(App, { attachTo: document.body })
    await flushPromises()
    await openFolder('/other')
    const menuExport = async () => {
      for (const fn of backend.listeners.get('menu:export')) fn()
      await flushPromises()
    }
    await menuExport() // nothing selected: nothing happens
    expect(called('OpenExportDialog')).toHaveLength(0)

    const thumbs = () => $$('.thumbnail')
    await click(thumbs()[0])
    thumbs()[2].dispatchEvent(new MouseEvent('click', { bubbles: true, shiftKey: true }))
    await flushPromises()
    await click($('.fb'))
    await click($$('.fp__radio input')[1]) // hides b
    expect(thumbs()).toHaveLength(3)

    await menuExport()
    expect(called('ExportFiles')).toEqual([['ExportFiles', ['/photos/a.jpg', '/photos/b.jpg', '/photos/c.jpg'], '/out', true]])
    expect($('.export-progress-overlay .export-modal__count').textContent).toBe('0 / 3')
    // A second start from the menu while this one runs is ignored.
    await menuExport()
    expect(called('OpenExportDialog')).toHaveLength(1)
    finish(null)
    await flushPromises()
    expect($('.export-progress-overlay .export-modal__title').textContent).toBe('Экспорт завершён')
  })
})
