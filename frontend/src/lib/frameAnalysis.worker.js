// SPDX-License-Identifier: GPL-3.0-or-later
// Reads the shown picture off the page's thread: fetches it (from the
// browser's cache) and decodes it here, then posts the histogram, from a
// small copy (it must be on screen at once), then the overlays of the
// region the page asks for. The frame's luminance and clipping planes stay
// here, so a pan or zoom only asks for another region. The page sends one
// job at a time and keeps only the newest waiting, so stepping through
// frames never queues work.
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

const HISTOGRAM_SIDE = 1024
const hasOffscreen = typeof OffscreenCanvas !== 'undefined'

// The frame read last: { key, width, height, luma, threshold, clip }.
let kept = null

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
    { frame: id, stage: 'histogram', histogram },
    histogram.channels.map((c) => c.counts.buffer),
  )
}

// The planes the overlays are cut from, kept for later regions.
function keepFrame(key, rgba, width, height, want) {
  kept = { key, width, height, luma: null, threshold: 0, clip: null }
  if (want.peaking) {
    kept.luma = lumaPlane(rgba, width, height)
    kept.threshold = peakingThresholdOfPlane(kept.luma, width, height)
  }
  if (want.clipping) kept.clip = clipPlane(rgba, width, height)
}

function overlays(id, region, want) {
  const { width, height } = kept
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
  if (want.clipping && kept.clip) out.clipping = packMask(clippingRegionMask(kept.clip, width, height, rect, outW, outH), outW, outH, transfer)
  if (want.peaking && kept.luma) {
    out.threshold = kept.threshold
    const oneToOne = outW === rw && outH === rh
    const bitmap = oneToOne ? peakingRegionBitmap(kept.luma, width, height, kept.threshold, rect) : null
    if (bitmap) {
      transfer.push(bitmap)
      out.peaking = { bitmap, width: outW, height: outH }
      out.engine = 'webgl'
    } else {
      out.peaking = packMask(peakingRegionMask(kept.luma, width, height, kept.threshold, rect, outW, outH), outW, outH, transfer)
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

const hasPlanes = (want) => kept && (!want.peaking || kept.luma) && (!want.clipping || kept.clip)

self.onmessage = async (event) => {
  const { frame: id, key, url, bytes, width, height, cap, want, region } = event.data
  const overlaysWanted = (want.peaking || want.clipping) && region
  try {
    if (bytes) {
      // The page read the pixels itself (no OffscreenCanvas here).
      if (want.histogram) histogramMessage(id, bytes, width, height)
      if (overlaysWanted) keepFrame(key, bytes, width, height, want)
    } else if (url && (want.histogram || !(kept?.key === key && hasPlanes(want)))) {
      const bitmap = await decode(url)
      if (want.histogram) {
        const small = analysisSize(bitmap.width, bitmap.height, HISTOGRAM_SIDE)
        histogramMessage(id, pixelsOf(bitmap, small.width, small.height), small.width, small.height)
      }
      if (overlaysWanted && !(kept?.key === key && hasPlanes(want))) {
        const size = analysisSize(bitmap.width, bitmap.height, cap)
        keepFrame(key, pixelsOf(bitmap, size.width, size.height), size.width, size.height, want)
      }
      bitmap.close()
    }
    if (overlaysWanted && kept?.key === key && hasPlanes(want)) overlays(id, region, want)
  } catch (err) {
    self.postMessage({ frame: id, stage: 'error', message: String(err && err.message ? err.message : err) })
  }
  self.postMessage({ frame: id, stage: 'done' })
}
