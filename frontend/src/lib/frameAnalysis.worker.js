// SPDX-License-Identifier: GPL-3.0-or-later
// Reads the shown picture off the page's thread: fetches it (from the
// browser's cache) and decodes it here, then posts the histogram, from a
// small copy (it must be on screen at once), then the overlays of the
// region the page asks for. What a frame's overlays are cut from (its
// luminance and clipping planes) stays here, so a pan or zoom only asks for
// another region; zoomed in, the page also has the next frames read ahead,
// so that a step shows their masks at once. The page sends one job at a
// time and keeps only the newest waiting, so stepping through frames never
// queues work.
import { regionPixels } from './overlayRegion.js'
import {
  analysisSize,
  clippingRegionMask,
  clipPlane,
  histogramOf,
  lumaPlane,
  peakingRegionMask,
  peakingThresholdOfPlane,
} from './frameAnalysis.js'
import { peakingRegionBitmap } from './peakingGl.js'
import { createRecentFrames } from './recentFrames.js'

const HISTOGRAM_SIDE = 1024
// Rows read back at a time: a band of a 24 MP frame is a few megabytes,
// where the whole frame's RGBA would be a hundred.
const BAND_ROWS = 256
const hasOffscreen = typeof OffscreenCanvas !== 'undefined'

// By picture address: { width, height, luma, threshold, clip, histogram }.
// The frame on show and the two read ahead of it.
const frames = createRecentFrames(3)

// Set by the page when a job that reads ahead should give way.
let abandon = false
// Lets a message in (the page's word to give way), then says whether to
// stop. A message to itself, not a timer: nested timers wait 4 ms each.
const turn = new MessageChannel()
let resume = null
turn.port1.onmessage = () => resume?.()
const yieldAndAsk = () =>
  new Promise((resolve) => {
    resume = () => resolve(abandon)
    turn.port2.postMessage(0)
  })

function pixelsOf(bitmap, width, height) {
  const canvas = new OffscreenCanvas(width, height)
  const ctx = canvas.getContext('2d', { willReadFrequently: true })
  ctx.drawImage(bitmap, 0, 0, width, height)
  return ctx.getImageData(0, 0, width, height).data
}

// A mask as an ImageBitmap when the worker can make one (the page shows it
// without copying), else as bytes.
function packMask(mask, width, height, transfer) {
  if (hasOffscreen) {
    const canvas = new OffscreenCanvas(width, height)
    canvas.getContext('2d').putImageData(new ImageData(mask, width, height), 0, 0)
    const bitmap = canvas.transferToImageBitmap()
    transfer.push(bitmap)
    return { bitmap, width, height }
  }
  transfer.push(mask.buffer)
  return { bytes: mask, width, height }
}

// A copy: the frame keeps its own for the next time it is shown.
function histogramMessage(id, histogram) {
  const channels = histogram.channels.map((c) => ({ name: c.name, counts: c.counts.slice() }))
  self.postMessage(
    { frame: id, stage: 'histogram', histogram: { ...histogram, channels } },
    channels.map((c) => c.counts.buffer),
  )
}

const missing = (frame, want) => ({
  histogram: want.histogram && !frame?.histogram,
  peaking: want.peaking && !frame?.luma,
  clipping: want.clipping && !frame?.clip,
})
const anyOf = (want) => want.histogram || want.peaking || want.clipping
const hasPlanes = (frame, want) => frame && (!want.peaking || frame.luma) && (!want.clipping || frame.clip)

// The planes of a picture the page read itself (no OffscreenCanvas here).
function framePlanesOfBytes(frame, rgba, width, height, want) {
  Object.assign(frame, { width, height })
  if (want.histogram) frame.histogram = histogramOf(rgba, width, height)
  if (want.peaking) {
    frame.luma = lumaPlane(rgba, width, height)
    frame.threshold = peakingThresholdOfPlane(frame.luma, width, height)
  }
  if (want.clipping) frame.clip = clipPlane(rgba, width, height)
}

// Reads what `want` asks of a decoded picture into `frame`: the planes at
// the picture's size (at most `cap` on the longer side), a band of rows at
// a time. Reading ahead, it lets the page's word in between bands and
// stops there when told to (false: nothing complete was read).
async function readFrame(frame, bitmap, want, cap, ahead) {
  if (want.histogram) {
    const small = analysisSize(bitmap.width, bitmap.height, HISTOGRAM_SIDE)
    frame.histogram = histogramOf(pixelsOf(bitmap, small.width, small.height), small.width, small.height)
  }
  if (!want.peaking && !want.clipping) return true
  const { width, height } = analysisSize(bitmap.width, bitmap.height, cap)
  // Scaled once, whole, where the frame is larger: bands scaled one by one
  // would meet at seams the edge detector would find.
  const source =
    width === bitmap.width && height === bitmap.height
      ? bitmap
      : await createImageBitmap(bitmap, { resizeWidth: width, resizeHeight: height, resizeQuality: 'high' })
  Object.assign(frame, { width, height })
  const luma = want.peaking ? new Uint8Array(width * height) : null
  const clip = want.clipping ? new Uint8Array(width * height) : null
  const canvas = new OffscreenCanvas(width, Math.min(BAND_ROWS, height))
  const ctx = canvas.getContext('2d', { willReadFrequently: true })
  ctx.imageSmoothingEnabled = false
  for (let top = 0; top < height; top += BAND_ROWS) {
    const rows = Math.min(BAND_ROWS, height - top)
    ctx.clearRect(0, 0, width, rows)
    ctx.drawImage(source, 0, top, width, rows, 0, 0, width, rows)
    const rgba = ctx.getImageData(0, 0, width, rows).data
    if (luma) lumaPlane(rgba, width, rows, luma, top * width)
    if (clip) clipPlane(rgba, width, rows, clip, top * width)
    if (ahead && (await yieldAndAsk())) break
  }
  if (source !== bitmap) source.close()
  if (ahead && abandon) return false
  if (luma) {
    frame.luma = luma
    frame.threshold = peakingThresholdOfPlane(luma, width, height)
  }
  if (clip) frame.clip = clip
  return true
}

function overlays(id, frame, region, want) {
  const { width, height } = frame
  const rect = regionPixels(region, width, height)
  // Never more mask pixels than plane pixels; within a pixel or two of as
  // many (the region widened to whole pixels), one per plane pixel.
  const rw = rect.x1 - rect.x0
  const rh = rect.y1 - rect.y0
  const outW = region.width >= rw - 2 ? rw : region.width
  const outH = region.height >= rh - 2 ? rh : region.height
  const transfer = []
  // The region as the mask covers it: whole plane pixels.
  const covered = { u0: rect.x0 / width, v0: rect.y0 / height, u1: rect.x1 / width, v1: rect.y1 / height, width: outW, height: outH }
  const out = { frame: id, stage: 'overlays', region: covered }
  if (want.clipping && frame.clip) out.clipping = packMask(clippingRegionMask(frame.clip, width, height, rect, outW, outH), outW, outH, transfer)
  if (want.peaking && frame.luma) {
    out.threshold = frame.threshold
    const oneToOne = outW === rw && outH === rh
    const bitmap = oneToOne ? peakingRegionBitmap(frame.luma, width, height, frame.threshold, rect) : null
    if (bitmap) {
      transfer.push(bitmap)
      out.peaking = { bitmap, width: outW, height: outH }
      out.engine = 'webgl'
    } else {
      out.peaking = packMask(peakingRegionMask(frame.luma, width, height, frame.threshold, rect, outW, outH), outW, outH, transfer)
      out.engine = 'worker'
    }
  }
  self.postMessage(out, transfer)
}

async function decode(url) {
  const response = await fetch(url, { credentials: 'same-origin' })
  if (!response.ok) throw new Error(`HTTP ${response.status}`)
  return createImageBitmap(await response.blob())
}

// The frame at `key` with what `want` asks read, decoding its picture only
// when something is missing. Reading ahead, a reading the page stops keeps
// nothing.
async function frameFor(key, url, want, cap, ahead = false) {
  const frame = frames.get(key) ?? {}
  const need = missing(frame, want)
  if (anyOf(need)) {
    const bitmap = await decode(url)
    try {
      if (ahead && (await yieldAndAsk())) return null
      const read = { ...frame }
      if (!(await readFrame(read, bitmap, need, cap, ahead))) return null
      Object.assign(frame, read)
    } finally {
      bitmap.close()
    }
  }
  frames.put(key, frame)
  return frame
}


self.onmessage = async (event) => {
  if (event.data.abandon) {
    abandon = true
    return
  }
  const { frame: id, key, url, bytes, width, height, cap, want, region, ahead } = event.data
  const overlaysWanted = (want.peaking || want.clipping) && region
  try {
    if (ahead) {
      // Read before it is shown; nothing to post.
      abandon = false
      await frameFor(key, url, want, cap, true)
    } else if (bytes) {
      const frame = {}
      framePlanesOfBytes(frame, bytes, width, height, want)
      frames.put(key, frame)
      if (want.histogram) histogramMessage(id, frame.histogram)
      if (overlaysWanted) overlays(id, frame, region, want)
    } else {
      // Without an address (a pan or zoom) only what is kept is cut.
      let frame = frames.get(key)
      // Read ahead: the masks first, then what else is missing.
      const early = overlaysWanted && hasPlanes(frame, want)
      if (early) overlays(id, frame, region, want)
      if (url) frame = await frameFor(key, url, want, cap)
      if (want.histogram && frame?.histogram) histogramMessage(id, frame.histogram)
      if (overlaysWanted && !early && hasPlanes(frame, want)) overlays(id, frame, region, want)
    }
  } catch (err) {
    self.postMessage({ frame: id, stage: 'error', message: String(err && err.message ? err.message : err) })
  }
  self.postMessage({ frame: id, stage: 'done' })
}
