// SPDX-License-Identifier: GPL-3.0-or-later
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'

const FakeEventSource = vi.hoisted(
  () =>
    class FakeEventSource {
      static instances = []
      constructor(url, onMessage) {
        this.url = url
        this.closed = false
        this.onmessage = onMessage
        FakeEventSource.instances.push(this)
      }
      close() {
        this.closed = true
      }
      // What the server sends: one JSON object per message.
      deliver(event) {
        this.onmessage?.({ data: typeof event === 'string' ? event : JSON.stringify(event) })
      }
    },
)
vi.mock('./lib/eventStream.js', () => ({
  openEventStream: (url, onMessage) => new FakeEventSource(url, onMessage),
}))

function jsonResponse(status, body) {
  return { ok: status >= 200 && status < 300, status, json: async () => body }
}

let bridge
beforeEach(async () => {
  FakeEventSource.instances = []
  vi.resetModules()
  bridge = await import('./bridge.js')
})
afterEach(() => {
  vi.unstubAllGlobals()
})

describe('call', () => {
  it('posts the arguments as a JSON array and resolves with the result', async () => {
    const fetch = vi.fn(async () => jsonResponse(200, { result: [{ Path: '/a' }] }))
    vi.stubGlobal('fetch', fetch)
    await expect(bridge.call('ListFiles', '/photos', 3, { DefaultDirectory: '' })).resolves.toEqual([{ Path: '/a' }])
    const [url, init] = fetch.mock.calls[0]
    expect(url).toBe('/api/call/ListFiles')
    expect(init.method).toBe('POST')
    expect(init.credentials).toBe('same-origin')
    expect(JSON.parse(init.body)).toEqual(['/photos', 3, { DefaultDirectory: '' }])
  })

  it('sends [] without arguments and resolves null for a method without result', async () => {
    const fetch = vi.fn(async () => jsonResponse(200, { result: null }))
    vi.stubGlobal('fetch', fetch)
    await expect(bridge.call('SetCopyXMP')).resolves.toBeNull()
    expect(fetch.mock.calls[0][1].body).toBe('[]')
  })

  it.each([
    ['a method error', 200, { error: 'failed to copy a.jpg: no space left on device' }, 'failed to copy a.jpg: no space left on device'],
    ['a malformed call', 400, { error: 'ListFiles: expected 1 argument, got 0' }, 'ListFiles: expected 1 argument, got 0'],
    ['a refusal without JSON', 403, undefined, 'ListFiles: HTTP 403'],
    ['a server failure without JSON', 500, undefined, 'ListFiles: HTTP 500'],
    ['an answer without result', 200, {}, 'ListFiles: malformed answer'],
  ])('rejects on %s with the backend text', async (_, status, body, message) => {
    const response =
      body === undefined
        ? { ok: false, status, json: async () => { throw new SyntaxError('Unexpected token') } }
        : jsonResponse(status, body)
    vi.stubGlobal('fetch', vi.fn(async () => response))
    const err = await bridge.call('ListFiles').catch((e) => e)
    expect(err).toBeInstanceOf(Error)
    expect(err.message).toBe(message)
    // How it failed, for the page's own words about it.
    expect(err.status).toBe(status)
    expect(err.network).toBeUndefined()
  })

  it('rejects when the request itself fails', async () => {
    vi.stubGlobal('fetch', vi.fn(async () => { throw new TypeError('Failed to fetch') }))
    const err = await bridge.call('GetCopyXMP').catch((e) => e)
    expect(err.message).toBe('GetCopyXMP: Failed to fetch')
    expect(err.network).toBe(true)
  })
})

describe('on', () => {
  it('shares one event stream and passes the data elements as arguments', () => {
    const progress = vi.fn()
    const open = vi.fn()
    bridge.on('list:progress', progress)
    bridge.on('menu:open-folder', open)
    expect(FakeEventSource.instances).toHaveLength(1)
    const es = FakeEventSource.instances[0]
    expect(es.url).toBe('/api/events')

    es.deliver({ name: 'list:progress', data: [{ current: 2, total: 5, fileName: 'b.nef' }] })
    es.deliver({ name: 'menu:open-folder', data: [] })
    es.deliver({ name: 'menu:export', data: [] })
    es.deliver({ name: 'dialog:choose-folder', data: ['x', 'y'] })

    expect(progress).toHaveBeenCalledTimes(1)
    expect(progress).toHaveBeenCalledWith({ current: 2, total: 5, fileName: 'b.nef' })
    expect(open).toHaveBeenCalledTimes(1)
    expect(open.mock.calls[0]).toEqual([])
  })

  it('delivers to every listener of a name until its subscription ends', () => {
    const a = vi.fn()
    const b = vi.fn()
    const endA = bridge.on('menu:export', a)
    bridge.on('menu:export', b)
    const es = FakeEventSource.instances[0]
    es.deliver({ name: 'menu:export', data: [1, 'two'] })
    endA()
    endA() // ending twice is harmless
    es.deliver({ name: 'menu:export', data: [] })
    expect(a.mock.calls).toEqual([[1, 'two']])
    expect(b.mock.calls).toEqual([[1, 'two'], []])
    expect(es.closed).toBe(false)
  })

  it('closes the stream after the last subscription and opens a new one later', () => {
    const end1 = bridge.on('menu:export', () => {})
    const end2 = bridge.on('list:progress', () => {})
    end1()
    expect(FakeEventSource.instances[0].closed).toBe(false)
    end2()
    expect(FakeEventSource.instances[0].closed).toBe(true)
    const late = vi.fn()
    bridge.on('menu:export', late)
    expect(FakeEventSource.instances).toHaveLength(2)
    FakeEventSource.instances[1].deliver({ name: 'menu:export', data: [] })
    expect(late).toHaveBeenCalledTimes(1)
  })

  it('ignores malformed messages and survives a throwing listener', () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {})
    const good = vi.fn()
    bridge.on('menu:export', () => { throw new Error('boom') })
    bridge.on('menu:export', good)
    const es = FakeEventSource.instances[0]
    es.deliver('not json')
    es.deliver({ data: [] })
    es.deliver({ name: 'menu:export', data: [] })
    expect(good).toHaveBeenCalledTimes(1)
    expect(errors).toHaveBeenCalledTimes(1)
    errors.mockRestore()
  })

  it('lets a listener end its own subscription while being called', () => {
    const es = () => FakeEventSource.instances[0]
    let end
    const once = vi.fn(() => end())
    const other = vi.fn()
    end = bridge.on('menu:open-folder', once)
    bridge.on('menu:open-folder', other)
    es().deliver({ name: 'menu:open-folder', data: [] })
    es().deliver({ name: 'menu:open-folder', data: [] })
    expect(once).toHaveBeenCalledTimes(1)
    expect(other).toHaveBeenCalledTimes(2)
  })
})
