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

vi.mock('./bridge.js', () => ({
  call: vi.fn(async (method, ...args) => {
    backend.calls.push([method, ...args])
    const impl = backend.methods[method]
    if (!impl) throw new Error(`unknown method ${method}`)
    return impl(...args)
  }),
  on: vi.fn((name, fn) => {
    if (!backend.listeners.has(name)) backend.listeners.set(name, new Set())
    backend.listeners.get(name).add(fn)
    return () => backend.listeners.get(name).delete(fn)
  }),
}))

import App from './App.vue'

function browserBackend(overrides = {}) {
  backend.methods = {
    GetCopyXMP: () => false,
    GetShowAfterExport: () => true,
    GetAutoAdvanceAfterImageChange: () => true,
    GetShellInfo: () => ({ NativeMenu: false, NativeDialogs: false }),
    OpenFolderDialog: () => '/photos/2024',
    ScanDateGroups: () => [],
    ListFiles: () => [],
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
