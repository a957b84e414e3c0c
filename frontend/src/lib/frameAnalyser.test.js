// SPDX-License-Identifier: GPL-3.0-or-later
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createFrameAnalyser } from './frameAnalyser.js'

// A worker that keeps what it is sent and answers when told to.
class FakeWorker {
  static last = null
  constructor() {
    this.sent = []
    FakeWorker.last = this
  }
  postMessage(message) {
    this.sent.push(message)
  }
  done() {
    this.onmessage({ data: { stage: 'done' } })
  }
}

const at = (path) => new URL(path, document.baseURI).href
const picture = (path) => ({ currentSrc: at(path), naturalWidth: 6000, naturalHeight: 4000 })
const overlays = { histogram: false, peaking: true, clipping: false }
const region = { u0: 0, v0: 0, u1: 1, v1: 1, width: 100, height: 100 }
// What each message asked: a frame now, a frame ahead, or to give way.
const asked = (m) => (m.abandon ? 'abandon' : `${m.ahead ? 'ahead' : 'now'} ${new URL(m.url ?? m.key).pathname}`)

describe('frame analyser', () => {
  beforeEach(() => {
    vi.stubGlobal('Worker', FakeWorker)
    vi.stubGlobal('OffscreenCanvas', class {})
  })
  afterEach(() => vi.unstubAllGlobals())

  it('reads ahead only when idle, lets the shown frame go first, and stops a reading of another frame', async () => {
    const analyser = createFrameAnalyser(() => {})
    await analyser.analyse(picture('/a'), overlays, region)
    const worker = FakeWorker.last
    analyser.readAhead(['/b', '/c'], overlays)
    expect(worker.sent.map(asked)).toEqual(['now /a'])
    worker.done()
    expect(worker.sent.map(asked)).toEqual(['now /a', 'ahead /b'])

    // A step to /b while /b is read ahead: it reads on, and /b waits for it.
    analyser.cancel()
    await analyser.analyse(picture('/b'), overlays, region)
    expect(worker.sent.map(asked)).toEqual(['now /a', 'ahead /b'])
    worker.done()
    expect(worker.sent.map(asked).slice(2)).toEqual(['now /b'])

    // Reading /c ahead, then a step to /d: /c gives way, /c is no longer wanted.
    analyser.readAhead(['/c'], overlays)
    worker.done()
    expect(worker.sent.map(asked).slice(3)).toEqual(['ahead /c'])
    analyser.cancel()
    await analyser.analyse(picture('/d'), overlays, region)
    expect(worker.sent.map(asked).slice(4)).toEqual(['abandon'])
    worker.done()
    worker.done()
    expect(worker.sent.map(asked).slice(5)).toEqual(['now /d'])
  })

  it('reads ahead for what is on, and nothing with every tool off', async () => {
    const analyser = createFrameAnalyser(() => {})
    await analyser.analyse(picture('/a'), overlays, region)
    const worker = FakeWorker.last
    analyser.readAhead(['/b'], { histogram: false, peaking: false, clipping: false })
    worker.done()
    expect(worker.sent.map(asked)).toEqual(['now /a'])
    analyser.readAhead(['/b'], { histogram: true, peaking: false, clipping: false })
    expect(worker.sent.map(asked)).toEqual(['now /a', 'ahead /b'])
    expect(worker.sent[1].want).toEqual({ histogram: true, peaking: false, clipping: false })
  })
})
