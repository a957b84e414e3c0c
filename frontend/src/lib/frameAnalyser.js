// SPDX-License-Identifier: GPL-3.0-or-later
// The page's side of the pixel-reading worker. One job runs at a time; a
// newer request replaces the one waiting, and answers to anything but the
// newest are dropped, so quick stepping never piles up work.
import { analysisSize } from './frameAnalysis.js'

// Overlays are read at most this large (longer side, px): a 24 MP frame is
// read at about 11 MP, which the worker gets through in well under a second.
export const OVERLAY_SIDE = 4096
// Where the page has to read the pixels itself, a smaller copy keeps that
// read short.
const PAGE_READ_SIDE = 1600

export function createFrameAnalyser(onResult) {
  let worker = null
  let busy = false
  let waiting = null
  let latest = 0
  let seq = 0

  function release(data) {
    for (const part of [data.peaking, data.clipping]) part?.bitmap?.close?.()
  }

  function ensureWorker() {
    if (worker) return worker
    worker = new Worker(new URL('./frameAnalysis.worker.js', import.meta.url), { type: 'module' })
    worker.onmessage = (event) => {
      const data = event.data
      if (data.stage === 'done') {
        busy = false
        const next = waiting
        waiting = null
        if (next) post(next)
        return
      }
      if (data.id === latest) onResult(data)
      else release(data)
    }
    worker.onerror = (event) => console.error('Ошибка анализа изображения:', event.message || event)
    return worker
  }

  function post(job) {
    busy = true
    ensureWorker().postMessage(job.message, job.transfer)
  }

  // Reads `img` (loaded) for what `want` asks: { histogram, peaking, clipping }.
  async function analyse(img, want) {
    const id = ++seq
    latest = id
    if (!want.histogram && !want.peaking && !want.clipping) return
    let job
    try {
      if (typeof OffscreenCanvas !== 'undefined') {
        // The worker fetches and decodes the picture itself (the browser's
        // cache has it): decoding a 24 MP picture for an ImageBitmap made
        // from the element takes seconds on the page's thread.
        const url = new URL(img.currentSrc || img.src, document.baseURI).href
        job = { message: { id, url, cap: OVERLAY_SIDE, want }, transfer: [] }
      } else {
        const size = analysisSize(img.naturalWidth, img.naturalHeight, PAGE_READ_SIDE)
        const canvas = document.createElement('canvas')
        canvas.width = size.width
        canvas.height = size.height
        const ctx = canvas.getContext('2d', { willReadFrequently: true })
        ctx.drawImage(img, 0, 0, size.width, size.height)
        const bytes = ctx.getImageData(0, 0, size.width, size.height).data
        job = { message: { id, bytes, width: size.width, height: size.height, want }, transfer: [bytes.buffer] }
      }
    } catch (err) {
      console.error('Не удалось прочитать изображение для анализа:', err)
      return
    }
    if (id !== latest) return
    if (busy) {
      waiting = job
    } else {
      post(job)
    }
  }

  function cancel() {
    latest = ++seq
    waiting = null
  }

  function dispose() {
    cancel()
    worker?.terminate()
    worker = null
    busy = false
  }

  return { analyse, cancel, dispose }
}
