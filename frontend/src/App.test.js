// SPDX-License-Identifier: GPL-3.0-or-later
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'

// The backend as the page sees it: bound methods and events.
const backend = vi.hoisted(() => ({
  methods: {},
  listeners: new Map(),
  calls: [],
  emit(name, ...data) {
    for (const fn of [...(this.listeners.get(name) || [])]) fn(...data)
  },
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

function browserBackend(overrides = {}) {
  backend.methods = {
    GetCopyXMP: () => false,
    GetShowAfterExport: () => true,
    GetAutoAdvanceAfterImageChange: () => true,
    GetKeepZoomBetweenFrames: () => true,
    GetShowHistogram: () => false,
    GetShowRawHistogram: () => false,
    GetShowFrameScores: () => false,
    GetBurstGapMs: () => 1000,
    GetShellInfo: () => ({ NativeMenu: false, NativeDialogs: false }),
    OpenFolderDialog: () => '/photos/2024',
    TakeStartFolder: () => '',
    ScanDateGroups: () => [],
    ListFiles: () => [],
    SetExportMenuEnabled: () => null,
    GetImageMetadata: () => metadata(),
    PreGenerateThumbs: () => null,
    SetAutoAdvanceAfterImageChange: () => null,
    SaveImageRating: () => null,
    SaveImageLabel: () => null,
    ...overrides,
  }
}

const press = (key, code, mods = { ctrlKey: true }) =>
  window.dispatchEvent(new KeyboardEvent('keydown', { key, code, bubbles: true, cancelable: true, ...mods }))

let wrapper
beforeEach(() => {
  backend.listeners = new Map()
  backend.calls = []
  document.body.innerHTML = ''
})
afterEach(() => {
  wrapper?.unmount()
  wrapper = null
})

async function mountApp() {
  wrapper = mount(App, { attachTo: document.body })
  await flushPromises()
  return wrapper
}

describe('App', () => {
  it('subscribes to both menu events and mirrors the three settings', async () => {
    browserBackend()
    await mountApp()
    expect(backend.listeners.get('menu:open-folder')?.size).toBe(1)
    expect(backend.listeners.get('menu:export')?.size).toBe(1)
    const root = wrapper.find('.app')
    expect(root.attributes('data-settings-loaded')).toBe('true')
    expect(root.attributes('data-copy-xmp')).toBe('false')
    expect(root.attributes('data-show-after-export')).toBe('true')
    expect(root.attributes('data-auto-advance')).toBe('true')
    expect(wrapper.text()).toContain('Откройте папку с фотографиями')
    expect(wrapper.text()).toContain('Папка не выбрана')

    wrapper.unmount()
    wrapper = null
    expect(backend.listeners.get('menu:open-folder')?.size).toBe(0)
    expect(backend.listeners.get('menu:export')?.size).toBe(0)
  })

  it('keeps all three defaults and logs when a setting cannot be read', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {})
    browserBackend({
      GetShowAfterExport: () => {
        throw new Error('settings unavailable')
      },
    })
    await mountApp()
    const root = wrapper.find('.app')
    expect(root.attributes('data-settings-loaded')).toBe('false')
    expect(root.attributes('data-copy-xmp')).toBe('true')
    expect(root.attributes('data-auto-advance')).toBe('false')
    expect(errors).toHaveBeenCalledWith('Ошибка загрузки настроек приложения:', expect.objectContaining({ message: 'settings unavailable' }))
    errors.mockRestore()
  })

  it('opens a folder from the menu event, starting in the current folder', async () => {
    const answers = ['/photos/2024', '', '/photos/2025']
    browserBackend({ OpenFolderDialog: () => answers.shift() })
    await mountApp()
    backend.emit('menu:open-folder')
    await flushPromises()
    expect(wrapper.find('.bc').attributes('title')).toBe('/photos/2024')
    expect(wrapper.find('.no-images').exists()).toBe(false)
    backend.emit('menu:open-folder') // cancelled: nothing changes
    await flushPromises()
    expect(wrapper.find('.bc').attributes('title')).toBe('/photos/2024')
    backend.emit('menu:open-folder')
    await flushPromises()
    expect(wrapper.find('.bc').attributes('title')).toBe('/photos/2025')
    const dialogCalls = backend.calls.filter(([m]) => m === 'OpenFolderDialog')
    expect(dialogCalls.map(([, opts]) => opts.DefaultDirectory)).toEqual(['', '/photos/2024', '/photos/2024'])
  })

  it('answers Ctrl+O itself only without a native menu', async () => {
    browserBackend()
    await mountApp()
    press('o', 'KeyO')
    press('e', 'KeyE') // nothing selected: nothing to export
    await flushPromises()
    expect(backend.calls.filter(([m]) => m === 'OpenFolderDialog')).toHaveLength(1)
    wrapper.unmount()

    backend.calls = []
    browserBackend({ GetShellInfo: () => ({ NativeMenu: true, NativeDialogs: true }) })
    await mountApp()
    press('o', 'KeyO')
    press('e', 'KeyE')
    await flushPromises()
    expect(backend.calls.filter(([m]) => m === 'OpenFolderDialog')).toHaveLength(0)
  })

  it('draws the folder chooser the backend asks for and answers it', async () => {
    const folders = { '/home/ann': ['Photos', 'Work'], '/home/ann/Photos': ['May'] }
    browserBackend({
      ListFolders: (path) => ({ Path: path, Parent: path.slice(0, path.lastIndexOf('/')) || '/', Folders: folders[path] || [] }),
      AnswerFolderDialog: () => null,
    })
    await mountApp()
    backend.emit('dialog:choose-folder', { Id: '3', Title: 'Выберите папку с фотографиями', DefaultDirectory: '/home/ann', CanCreateFolders: false })
    await flushPromises()
    const dialog = () => document.body.querySelector('.folder-chooser')
    expect(dialog().querySelector('.folder-chooser__title').textContent).toBe('Выберите папку с фотографиями')
    expect([...dialog().querySelectorAll('.folder-chooser__folder')].map((b) => b.textContent)).toEqual(['Photos', 'Work'])
    expect(dialog().querySelector('.folder-chooser__new')).toBeNull()

    // Ctrl+O while the chooser is open does not ask for a second dialog.
    press('o', 'KeyO')
    dialog().querySelector('.folder-chooser__folder').click()
    await flushPromises()
    expect(dialog().querySelector('.folder-chooser__path').value).toBe('/home/ann/Photos')
    dialog().querySelector('.folder-chooser__choose').click()
    await flushPromises()
    expect(dialog()).toBeNull()
    expect(backend.calls).toContainEqual(['AnswerFolderDialog', '3', '/home/ann/Photos'])
    expect(backend.calls.filter(([m]) => m === 'OpenFolderDialog')).toHaveLength(0)

    backend.emit('dialog:choose-folder', { Id: '4', Title: 'Выберите папку для экспорта', DefaultDirectory: '/home/ann', CanCreateFolders: true })
    await flushPromises()
    expect(dialog().querySelector('.folder-chooser__new')).not.toBeNull()
    dialog().querySelector('.folder-chooser__cancel').click()
    await flushPromises()
    expect(backend.calls).toContainEqual(['AnswerFolderDialog', '4', ''])
  })
})

const metadata = (extra = {}) => ({
  Width: 6000,
  Height: 4000,
  CameraMake: 'Nikon',
  CameraModel: 'Z 6',
  LensMake: '',
  LensModel: '',
  ISO: 100,
  Shutter: '1/200 s',
  Aperture: 'f/4',
  FocalLength: 35,
  ExposureBias: '',
  CapturedAt: '2024-05-01T10:20:30+03:00',
  ...extra,
})

const file = (name, rating = 0, label = '', hasCompanion = false) => ({
  Path: `/photos/2024/${name}`,
  Name: name,
  Rating: rating,
  Label: label,
  HasCompanion: hasCompanion,
})

function deferred() {
  let resolve, reject
  const promise = new Promise((res, rej) => ((resolve = res), (reject = rej)))
  return { promise, resolve, reject }
}

const key = (k, extra = {}) =>
  window.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true, ...extra }))
const callsOf = (method) => backend.calls.filter(([m]) => m === method).map(([, ...args]) => args)
const badges = () =>
  wrapper.findAll('.thumbnail').map((t) => [
    t.findAll('.thumbnail-rating span').length,
    t.find('.thumbnail-label').exists() ? t.find('.thumbnail-label').classes().find((c) => /--(red|yellow|green|blue|purple)$/.test(c)) : '',
    t.classes('rejected'),
  ])

async function openWith(files, overrides = {}) {
  browserBackend({ ListFiles: () => files, GetAutoAdvanceAfterImageChange: () => false, ...overrides })
  await mountApp()
  backend.emit('menu:open-folder')
  await flushPromises()
}

describe('App with a folder', () => {
  it('shows the reading overlay with the progress of the listing, then the frames', async () => {
    const listing = deferred()
    browserBackend({ ListFiles: () => listing.promise })
    await mountApp()
    backend.emit('menu:open-folder')
    await flushPromises()
    const overlay = () => document.body.querySelector('.list-progress-overlay')
    expect(overlay().querySelector('.export-modal__title').textContent).toBe('Чтение папки…')
    expect(overlay().querySelector('.export-modal__count').textContent).toBe('0 / 0')
    backend.emit('list:progress', { current: 2, total: 3, fileName: 'b.jpg' })
    backend.emit('list:progress', { current: 1, total: 3, fileName: 'a.jpg' }) // out of order: the last one shows
    await flushPromises()
    expect(overlay().querySelector('.export-modal__file').textContent).toBe('a.jpg')
    expect(overlay().querySelector('.export-modal__fill').style.width).toBe('33%')
    expect(overlay().querySelector('.export-modal__count').textContent).toBe('1 / 3')

    listing.resolve([file('a.jpg'), file('b.NEF', 0, '', true), file('c.jpg')])
    await flushPromises()
    await vi.waitFor(() => expect(overlay()).toBeNull()) // once the overlay has faded out
    expect(backend.listeners.get('list:progress')?.size ?? 0).toBe(0)
    expect(wrapper.findAll('.thumbnail')).toHaveLength(3)
    expect(wrapper.find('.thumbnail-companion').text()).toBe('RAW+JPG')
    expect(wrapper.find('.filmstrip-panel__count').text()).toBe('3 кадра')
    expect(wrapper.find('.no-images').exists()).toBe(false)
  })

  it('keeps the newest of two overlapping loads and an empty list after a failed one', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {})
    const first = deferred()
    const answers = ['/photos/old', '/photos/new', '/photos/broken']
    browserBackend({
      OpenFolderDialog: () => answers.shift(),
      ListFiles: (folder) => {
        if (folder === '/photos/old') return first.promise
        if (folder === '/photos/broken') throw new Error('read folder: permission denied')
        return [file('new.jpg')]
      },
    })
    await mountApp()
    backend.emit('menu:open-folder')
    await flushPromises()
    backend.emit('menu:open-folder')
    await flushPromises()
    first.resolve([file('old1.jpg'), file('old2.jpg')])
    await flushPromises()
    expect(wrapper.find('.bc').attributes('title')).toBe('/photos/new')
    expect(wrapper.findAll('.thumbnail img, .thumbnail .thumbnail-skeleton')).toHaveLength(1)
    expect(document.body.querySelector('.list-progress-overlay')).toBeNull()

    backend.emit('menu:open-folder')
    await flushPromises()
    expect(wrapper.find('.bc').attributes('title')).toBe('/photos/broken')
    expect(wrapper.findAll('.thumbnail')).toHaveLength(0)
    expect(errors).toHaveBeenCalledWith('Ошибка при чтении папки:', expect.objectContaining({ message: 'read folder: permission denied' }))
    errors.mockRestore()
  })

  it('selects by click, Cmd-click and Shift-click and keeps the export menu item in step', async () => {
    await openWith([file('a.jpg'), file('b.jpg'), file('c.jpg'), file('d.jpg')])
    const thumbs = () => wrapper.findAll('.thumbnail')
    await thumbs()[1].trigger('click')
    await thumbs()[3].trigger('click', { shiftKey: true })
    await flushPromises()
    expect(thumbs().map((t) => t.classes('selected'))).toEqual([false, true, true, true])
    expect(wrapper.find('.filmstrip-panel__viewer-count').text()).toBe('3 показано в сетке')
    await thumbs()[2].trigger('click', { metaKey: true })
    await flushPromises()
    expect(thumbs().map((t) => t.classes('selected'))).toEqual([false, true, false, true])
    await thumbs()[1].trigger('click')
    await thumbs()[1].trigger('click', { ctrlKey: true })
    await flushPromises()
    expect(callsOf('SetExportMenuEnabled')).toEqual([[true], [true], [true], [true], [false]])
    expect(wrapper.find('.selected-filename').text()).toBe('')
  })

  it('steps with the arrow keys, jumps with Home and End, and shows the single frame with its metadata', async () => {
    await openWith([file('a.jpg'), file('b#1.NEF', 0, '', true), file('c.jpg')])
    key('ArrowRight')
    key('ArrowRight')
    await flushPromises()
    expect(wrapper.find('.selected-filename').text()).toBe('b#1.NEF')
    expect(wrapper.find('.file-type').element.textContent).toBe('RAW + JPG \u00a0\u00a0')
    expect(wrapper.find('img.image').attributes('src')).toBe('/local//photos/2024/b%231.NEF?mode=viewer')
    const overlay = wrapper.find('.metadata-overlay')
    expect(overlay.text()).toContain('Nikon · Z 6')
    expect(overlay.text()).toContain('35mm · f/4 · 1/200 s · ISO 100')
    expect(overlay.find('.exposure-date').text()).toBe('01.05.2024 10:20:30')
    key('i')
    await flushPromises()
    expect(wrapper.find('.metadata-overlay').exists()).toBe(false)
    key('End')
    await flushPromises()
    expect(wrapper.find('.selected-filename').text()).toBe('c.jpg')
    key(' ', { code: 'Space' })
    key('Home')
    key('ArrowLeft')
    await flushPromises()
    expect(wrapper.find('.selected-filename').text()).toBe('a.jpg')
    key('a', { ctrlKey: true })
    await flushPromises()
    expect(wrapper.findAll('img.image')).toHaveLength(3)
    expect(wrapper.find('.selected-filename').text()).toBe('')
  })

  it('keeps only the newest metadata of the frames on display', async () => {
    const answers = {}
    await openWith([file('a.jpg'), file('b.jpg')], {
      GetImageMetadata: (path) => {
        const d = deferred()
        ;(answers[path] ||= []).push(d)
        return d.promise
      },
    })
    key('ArrowRight') // a
    await flushPromises()
    key('ArrowRight') // b
    await flushPromises()
    // a's answers arrive last; b is on show.
    for (const d of answers['/photos/2024/b.jpg']) d.resolve(metadata({ CameraModel: 'B' }))
    await flushPromises()
    for (const d of answers['/photos/2024/a.jpg']) d.resolve(metadata({ CameraModel: 'A' }))
    await flushPromises()
    expect(wrapper.find('.metadata-overlay').text()).toContain('Nikon · B')
  })

  it("never shows one frame's metadata on another whose request failed", async () => {
    const errors = vi.spyOn(console, 'warn').mockImplementation(() => {})
    await openWith([file('a.jpg'), file('b.jpg')], {
      GetImageMetadata: (path) => {
        if (path.endsWith('b.jpg')) throw new Error('no metadata')
        return metadata({ CameraModel: 'A' })
      },
    })
    key('ArrowRight')
    await flushPromises()
    expect(wrapper.find('.metadata-overlay').text()).toContain('Nikon · A')
    key('ArrowRight')
    await flushPromises()
    expect(wrapper.find('.selected-filename').text()).toBe('b.jpg')
    expect(wrapper.find('.metadata-overlay').exists()).toBe(false)
    expect(errors).toHaveBeenCalledWith('Не удалось загрузить метаданные для /photos/2024/b.jpg:', expect.any(Error))
    errors.mockRestore()
  })

  it('marks from the keyboard at once and saves every change in order', async () => {
    const pending = []
    const logs = vi.spyOn(console, 'log').mockImplementation(() => {})
    await openWith([file('a.jpg', 3, 'Red'), file('b.jpg', 0, 'Blue'), file('c.jpg')], {
      SaveImageRating: (path, rating) => {
        const d = deferred()
        pending.push(['rating', path, rating, d])
        return d.promise
      },
      SaveImageLabel: (path, label) => {
        const d = deferred()
        pending.push(['label', path, label, d])
        return d.promise
      },
    })
    key('ArrowRight')
    await flushPromises()
    key('x') // rejects and unlabels: a rating save and a label save
    key('x') // restores
    key('5')
    await flushPromises()
    expect(badges()[0]).toEqual([5, 'thumbnail-label--red', false])
    // One save of a frame in flight at a time: each rewrites the sidecar.
    expect(pending.map(([k, p, v]) => [k, p, v])).toEqual([['rating', '/photos/2024/a.jpg', -1]])
    // Each answer lets the next save of that frame go; none is reordered.
    for (let i = 0; i < 10 && pending.some(([, , , d]) => !d.settled); i++) {
      for (const entry of pending) if (!entry[3].settled) (entry[3].settled = true), entry[3].resolve(null)
      await flushPromises()
    }
    expect(pending.map(([k, , v]) => [k, v])).toEqual([
      ['rating', -1],
      ['label', ''],
      ['rating', 3],
      ['label', 'Red'],
      ['rating', 5],
    ])
    expect(logs).toHaveBeenCalledWith('Рейтинг для изображения /photos/2024/a.jpg сохранен')
    expect(logs).toHaveBeenCalledWith('Метка без цвета сохранена для /photos/2024/a.jpg')
    expect(logs).toHaveBeenCalledWith('Метка Red сохранена для /photos/2024/a.jpg')

    // A label key toggles by the first selected frame; w clears.
    key('a', { ctrlKey: true })
    key('к') // a is red: clear all
    await flushPromises()
    expect(badges().map((b) => b[1])).toEqual(['', '', ''])
    key('r')
    await flushPromises()
    expect(badges().map((b) => b[1])).toEqual(['thumbnail-label--red', 'thumbnail-label--red', 'thumbnail-label--red'])
    key('ц')
    key('ч')
    await flushPromises()
    expect(badges()).toEqual([
      [0, '', true],
      [0, '', true],
      [0, '', true],
    ])
    logs.mockRestore()
  })

  it('moves to the next frame after a mark when the setting asks, and stays on the last', async () => {
    await openWith([file('a.jpg'), file('b.jpg'), file('c.jpg')])
    // The settings switch: on at once, saved through the backend.
    await wrapper.find('.filmstrip-panel__settings').trigger('click')
    await wrapper.find('.filmstrip-settings__option input').setValue(true)
    expect(callsOf('SetAutoAdvanceAfterImageChange')).toEqual([[true]])
    key('ArrowRight')
    key('2')
    await flushPromises()
    expect(wrapper.find('.selected-filename').text()).toBe('b.jpg')
    key('End')
    key('4')
    await flushPromises()
    expect(wrapper.find('.selected-filename').text()).toBe('c.jpg')
    expect(badges().map((b) => b[0])).toEqual([2, 0, 4])
  })

  it('remembers the strip’s burst choices, and puts one back when it cannot', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {})
    await openWith([file('a.jpg')], {
      GetShowFrameScores: () => true,
      GetBurstGapMs: () => 2500,
      SetBurstGapMs: () => null,
      SetShowFrameScores: () => {
        throw new Error('disk full')
      },
    })
    await wrapper.find('.filmstrip-panel__settings').trigger('click')
    const gap = () => wrapper.find('.filmstrip-settings__gap')
    const scores = () => wrapper.findAll('.filmstrip-settings__option input')[1]
    // As the settings file left them.
    expect(gap().element.value).toBe('2.5')
    expect(scores().element.checked).toBe(true)

    // Stored within bounds; the same value again is not stored twice.
    await gap().setValue('40')
    await gap().setValue('10')
    await flushPromises()
    expect(callsOf('SetBurstGapMs')).toEqual([[10000]])
    expect(gap().element.value).toBe('10')

    await scores().setValue(false)
    await flushPromises()
    expect(callsOf('SetShowFrameScores')).toEqual([[false]])
    expect(scores().element.checked).toBe(true)
    expect(errors).toHaveBeenCalledWith('Ошибка сохранения настройки ленты:', expect.objectContaining({ message: 'disk full' }))
    errors.mockRestore()
  })

  it('switches a RAW frame’s histogram between the picture and the RAW data, and stores the choice', async () => {
    const counts = Array.from({ length: 256 }, (_, i) => (i === 100 ? 2 : 0))
    const answer = {
      White: 16383,
      Width: 4,
      Height: 2,
      Channels: ['R', 'G1', 'G2', 'B'].map((Name) => ({ Name, Black: 512, Total: 2, ClippedHigh: 0, ClippedLow: 0, Counts: counts })),
    }
    await openWith([file('a.NEF', 0, '', true), file('b.jpg')], {
      GetRawHistogram: () => answer,
      SetShowHistogram: () => null,
      SetShowRawHistogram: () => null,
    })
    const app = () => wrapper.find('.app')
    key('ArrowRight')
    // J brings up the hidden histogram on the RAW data.
    key('j')
    await flushPromises()
    expect(callsOf('SetShowHistogram')).toEqual([[true]])
    expect(callsOf('SetShowRawHistogram')).toEqual([[true]])
    expect(callsOf('GetRawHistogram')).toEqual([['/photos/2024/a.NEF', true]])
    expect(app().attributes('data-histogram-source')).toBe('raw')
    const panel = () => wrapper.find('.histogram-panel')
    expect(panel().attributes('data-source')).toBe('raw')
    expect(panel().find('.histogram-panel__source').text()).toBe('RAW')

    await panel().find('.histogram-panel__option--jpeg').trigger('click')
    await flushPromises()
    expect(callsOf('SetShowRawHistogram')).toEqual([[true], [false]])
    expect(panel().find('.histogram-panel__source').text()).toBe('JPEG')
    key('о')
    await flushPromises()
    expect(callsOf('SetShowRawHistogram')).toEqual([[true], [false], [true]])
    expect(callsOf('SetShowHistogram')).toEqual([[true]])

    // A JPEG frame: no switch, and nothing asked of the backend.
    key('ArrowRight')
    await flushPromises()
    expect(wrapper.find('.selected-filename').text()).toBe('b.jpg')
    expect(panel().find('.histogram-panel__switch').exists()).toBe(false)
    expect(callsOf('GetRawHistogram')).toHaveLength(1)
  })

  it('zooms by keys within 100 to 800 % and Z returns to the remembered level', async () => {
    await openWith([file('a.jpg')])
    const zoomAfter = async (...keys) => {
      for (const k of keys) key(...k)
      await flushPromises()
      return Number(wrapper.find('.app').attributes('data-zoom'))
    }
    // Nothing selected: keys past navigation do nothing.
    expect(await zoomAfter(['+'])).toBe(1)
    expect(await zoomAfter(['ArrowRight'], ['+'], ['='], ['+'], ['+'])).toBe(8)
    expect(await zoomAfter(['-'])).toBe(4)
    expect(wrapper.find('.zoom-overlay').text()).toBe('400 %')
    expect(await zoomAfter(['z'])).toBe(1)
    expect(await zoomAfter(['+', { repeat: true }])).toBe(1)
    expect(await zoomAfter(['я'])).toBe(4)
  })

  it.each([
    ['kept', true, 2],
    ['not kept', false, 1],
  ])('moving to another frame with the zoom %s', async (_, keep, want) => {
    await openWith([file('a.jpg'), file('b.jpg'), file('c.jpg')], { GetKeepZoomBetweenFrames: () => keep })
    key('ArrowRight')
    key('+')
    await flushPromises()
    key('ArrowRight')
    await flushPromises()
    expect(wrapper.find('.selected-filename').text()).toBe('b.jpg')
    expect(Number(wrapper.find('.app').attributes('data-zoom'))).toBe(want)
  })

  it('stores the switches the settings file keeps, and puts one back when it cannot', async () => {
    await openWith([file('a.jpg')], {
      SetKeepZoomBetweenFrames: () => null,
      SetShowHistogram: () => {
        throw new Error('disk full')
      },
    })
    const app = () => wrapper.find('.app')
    key('l')
    key('д', { repeat: true }) // a held key switches once
    await flushPromises()
    expect(callsOf('SetKeepZoomBetweenFrames')).toEqual([[false]])
    expect(app().attributes('data-keep-zoom')).toBe('false')
    await wrapper.find('.view-tools__keep').trigger('click')
    await flushPromises()
    expect(callsOf('SetKeepZoomBetweenFrames')).toEqual([[false], [true]])
    expect(app().attributes('data-keep-zoom')).toBe('true')

    const failed = vi.spyOn(console, 'error').mockImplementation(() => {})
    key('h')
    await flushPromises()
    expect(callsOf('SetShowHistogram')).toEqual([[true]])
    expect(app().attributes('data-show-histogram')).toBe('false')
    expect(failed).toHaveBeenCalled()
    failed.mockRestore()

    // Peaking and clipping live for the run only: no call.
    key('f')
    key('k')
    await flushPromises()
    expect(wrapper.find('.view-tools__peaking').attributes('aria-pressed')).toBe('true')
    expect(wrapper.find('.view-tools__clipping').attributes('aria-pressed')).toBe('true')
    expect(backend.calls.filter(([m]) => /Peaking|Clipping/.test(m))).toEqual([])
  })
})
