// SPDX-License-Identifier: GPL-3.0-or-later
// The "с пересветами" filter's figures: for every frame the share of blown
// samples, from the RAW data (GetRawHistogram, cached by the backend) or,
// for a frame the backend cannot count (a JPEG, a PNG), from its thumbnail.
// It runs in the background a few frames at a time, reports its progress
// and never waits on the keyboard; stop() ends it (a new folder).

// A frame counts as blown from this share of clipped samples or pixels.
export const DEFAULT_BLOWN_SHARE = 0.01

// `measureRaw(path)` resolves to the RAW share or rejects; `measurePicture(path)`
// resolves to the picture's share. `onResult(path, share)` for every frame
// measured (share null when neither could), `onProgress({ current, total })`
// after each.
export function startHighlightScan(paths, { measureRaw, measurePicture, onResult, onProgress, concurrency = 2 }) {
  let stopped = false
  let next = 0
  let done = 0
  const total = paths.length
  onProgress?.({ current: 0, total })

  async function measure(path) {
    try {
      return await measureRaw(path)
    } catch {
      try {
        return await measurePicture(path)
      } catch {
        return null
      }
    }
  }

  async function worker() {
    while (!stopped && next < total) {
      const path = paths[next++]
      const share = await measure(path)
      if (stopped) return
      done++
      onResult?.(path, share)
      onProgress?.({ current: done, total })
    }
  }

  const finished = Promise.all(Array.from({ length: Math.max(1, concurrency) }, worker))
  return {
    finished,
    stop() {
      stopped = true
    },
  }
}

// Share of the pixels with any channel at 255 in RGBA bytes (the viewer's
// own rule for a blown pixel).
export function blownShareOf(rgba) {
  const n = rgba.length >> 2
  let high = 0
  for (let p = 0; p < rgba.length; p += 4) {
    if (rgba[p] === 255 || rgba[p + 1] === 255 || rgba[p + 2] === 255) high++
  }
  return n ? high / n : 0
}

// The share of clipped samples in a GetRawHistogram answer.
export function rawBlownShare(answer) {
  let total = 0
  let high = 0
  for (const c of answer?.Channels || []) {
    total += Number(c.Total) || 0
    high += Number(c.ClippedHigh) || 0
  }
  return total ? high / total : 0
}

// The blown share of an image at `url` (a thumbnail), decoded off the main thread.
export async function pictureBlownShare(url) {
  const response = await fetch(url)
  if (!response.ok) throw new Error(`thumbnail ${response.status}`)
  const bitmap = await createImageBitmap(await response.blob())
  try {
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height)
    const g = canvas.getContext('2d', { willReadFrequently: true })
    g.drawImage(bitmap, 0, 0)
    return blownShareOf(g.getImageData(0, 0, bitmap.width, bitmap.height).data)
  } finally {
    bitmap.close()
  }
}
