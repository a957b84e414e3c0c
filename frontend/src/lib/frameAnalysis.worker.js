// SPDX-License-Identifier: GPL-3.0-or-later
// Reads the shown picture off the page's thread: fetches it (from the
// browser's cache) and decodes it here, then posts the histogram, from a
// small copy (it must be on screen at once), then the overlays at the
// analysis size. The page sends one job at a time and keeps only the newest
// waiting, so stepping through frames never queues work.
import {
  analysisSize,
  clippingMask,
  edgeMagnitude,
  histogramOf,
  lumaPlane,
  peakingMask,
  peakingThreshold,
} from './frameAnalysis.js'
import { peakingBitmap } from './peakingGl.js'

const HISTOGRAM_SIDE = 1024
const hasOffscreen = typeof OffscreenCanvas !== 'undefined'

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

function histogramMessage(id, rgba, width, height) {
  const histogram = histogramOf(rgba, width, height)
  self.postMessage(
    { id, stage: 'histogram', histogram },
    histogram.channels.map((c) => c.counts.buffer),
  )
}

function overlays(id, rgba, width, height, want) {
  const transfer = []
  const out = { id, stage: 'overlays', width, height }
  if (want.clipping) out.clipping = packMask(clippingMask(rgba, width, height), width, height, transfer)
  if (want.peaking) {
    const magnitude = edgeMagnitude(lumaPlane(rgba, width, height), width, height)
    const threshold = peakingThreshold(magnitude)
    out.threshold = threshold
    const bitmap = peakingBitmap(rgba, width, height, threshold)
    if (bitmap) {
      transfer.push(bitmap)
      out.peaking = { bitmap, width, height }
      out.engine = 'webgl'
    } else {
      out.peaking = packMask(peakingMask(magnitude, width, height, threshold), width, height, transfer)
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

self.onmessage = async (event) => {
  const { id, url, bytes, width, height, cap, want } = event.data
  try {
    if (url) {
      const bitmap = await decode(url)
      if (want.histogram) {
        const small = analysisSize(bitmap.width, bitmap.height, HISTOGRAM_SIDE)
        histogramMessage(id, pixelsOf(bitmap, small.width, small.height), small.width, small.height)
      }
      if (want.peaking || want.clipping) {
        const size = analysisSize(bitmap.width, bitmap.height, cap)
        overlays(id, pixelsOf(bitmap, size.width, size.height), size.width, size.height, want)
      }
      bitmap.close()
    } else {
      // The page read the pixels itself (no OffscreenCanvas here).
      if (want.histogram) histogramMessage(id, bytes, width, height)
      if (want.peaking || want.clipping) overlays(id, bytes, width, height, want)
    }
  } catch (err) {
    self.postMessage({ id, stage: 'error', message: String(err && err.message ? err.message : err) })
  }
  self.postMessage({ id, stage: 'done' })
}
