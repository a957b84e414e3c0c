// SPDX-License-Identifier: GPL-3.0-or-later
// The page's side of the pixel-reading worker. One job runs at a time; a
// newer request replaces the one waiting, and answers about any frame but
// the newest are dropped, so quick stepping never piles up work. A frame is
// read once (`analyse`); a pan or zoom asks for the overlays of another
// region of it (`update`), which the worker cuts from what it kept. The
// pictures of the frames likely next are read when the worker has nothing
// else to do (`readAhead`), so that their masks come at once.
import { analysisSize } from './frameAnalysis.js'

// Overlays are cut from a copy at most this large (longer side, px): every
// pixel of a camera's frame up to about 45 MP, for judging at 100 %.
export const OVERLAY_SIDE = 8192
// Where the page has to read the pixels itself, a smaller copy keeps that
// read short.
const PAGE_READ_SIDE = 1600

export function createFrameAnalyser(onResult) {
  let worker = null
  let busy = false
  let waiting = null
  // The job the worker has now.
  let running = null
  // The frame whose answers count, and the key (URL) it was read under.
  let latest = 0
  let seq = 0
  let latestKey = ''
  // Pictures to read ahead, the most wanted first; only run when no job waits.
  let ahead = []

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
        running = null
        const next = waiting ?? ahead.shift()
        waiting = null
        if (next) post(next)
        return
      }
      if (data.frame === latest) onResult(data)
      else release(data)
    }
    worker.onerror = (event) => console.error('Ошибка анализа изображения:', event.message || event)
    return worker
  }

  function post(job) {
    busy = true
    running = job
    ensureWorker().postMessage(job.message, job.transfer)
  }

  // Reads `img` (loaded) for what `want` asks: { histogram, peaking,
  // clipping }; the overlays cover `region` (see overlayRegion.js).
  async function analyse(img, want, region) {
    const frame = ++seq
    latest = frame
    if (!want.histogram && !want.peaking && !want.clipping) return
    const key = new URL(img.currentSrc || img.src, document.baseURI).href
    latestKey = key
    let job
    try {
      if (typeof OffscreenCanvas !== 'undefined') {
        // The worker fetches and decodes the picture itself (the browser's
        // cache has it): decoding a 24 MP picture for an ImageBitmap made
        // from the element takes seconds on the page's thread.
        job = { message: { frame, key, url: key, cap: OVERLAY_SIDE, want, region }, transfer: [] }
      } else {
        const size = analysisSize(img.naturalWidth, img.naturalHeight, PAGE_READ_SIDE)
        const canvas = document.createElement('canvas')
        canvas.width = size.width
        canvas.height = size.height
        const ctx = canvas.getContext('2d', { willReadFrequently: true })
        ctx.drawImage(img, 0, 0, size.width, size.height)
        const bytes = ctx.getImageData(0, 0, size.width, size.height).data
        job = { message: { frame, key, bytes, width: size.width, height: size.height, want, region }, transfer: [bytes.buffer] }
      }
    } catch (err) {
      console.error('Не удалось прочитать изображение для анализа:', err)
      return
    }
    if (frame !== latest) return
    queue(job)
  }

  // The overlays of another region of the frame read last.
  function update(want, region) {
    if (!latestKey || !(want.peaking || want.clipping)) return
    // A reading of this frame still waiting takes the new region itself.
    if (waiting?.message.frame === latest && (waiting.message.url || waiting.message.bytes)) {
      waiting.message.region = region
      return
    }
    queue({ message: { frame: latest, key: latestKey, want: { peaking: want.peaking, clipping: want.clipping }, region }, transfer: [] })
  }

  // Reads the pictures at `urls` (in that order) for what `want` asks,
  // when the worker is idle; replaces what was asked before. Only where the
  // worker decodes pictures itself.
  function readAhead(urls, want) {
    const tools = { histogram: !!want.histogram, peaking: !!want.peaking, clipping: !!want.clipping }
    if (typeof OffscreenCanvas === 'undefined' || !(tools.histogram || tools.peaking || tools.clipping)) {
      ahead = []
      return
    }
    ahead = urls.map((u) => {
      const url = new URL(u, document.baseURI).href
      return { message: { ahead: true, key: url, url, cap: OVERLAY_SIDE, want: tools }, transfer: [] }
    })
    if (!busy && ahead.length) post(ahead.shift())
  }

  function queue(job) {
    if (!busy) return post(job)
    waiting = job
    // A frame read ahead that is not the one now wanted gives way.
    if (running.message.key !== job.message.key) abandonAhead()
  }

  function abandonAhead() {
    if (running?.message.ahead) worker.postMessage({ abandon: true })
  }

  function cancel() {
    latest = ++seq
    latestKey = ''
    waiting = null
    // A frame being read ahead reads on: it is likely the one coming.
    ahead = []
  }

  function dispose() {
    cancel()
    worker?.terminate()
    worker = null
    busy = false
  }

  return { analyse, update, readAhead, cancel, dispose }
}
