// SPDX-License-Identifier: GPL-3.0-or-later
// What the viewer reads from the pixels of the picture it shows: the RGB and
// luminance histogram, the clipped and crushed pixels, and the in-focus
// edges. Plain functions over RGBA bytes, run in a worker.

export const BINS = 256
// Painted over the picture: blown highlights, crushed shadows, focus.
export const HIGHLIGHT_RGBA = [255, 32, 64, 255]
export const SHADOW_RGBA = [40, 110, 255, 255]
export const PEAKING_RGBA = [60, 255, 60, 255]

// Rec. 709 weights in 1/256ths (54 + 183 + 19 = 256).
export const luma = (r, g, b) => (54 * r + 183 * g + 19 * b + 128) >> 8

// The histogram record the viewer draws. `source` says whose figures these
// are ('jpeg' for the picture on screen; 'raw' for sensor data, whose
// channels are the CFA's), clippedLow/High are shares of the pixels.
export function histogramOf(rgba, width, height) {
  const r = new Uint32Array(BINS)
  const g = new Uint32Array(BINS)
  const b = new Uint32Array(BINS)
  const y = new Uint32Array(BINS)
  let low = 0
  let high = 0
  const n = width * height
  for (let i = 0, p = 0; i < n; i++, p += 4) {
    const R = rgba[p]
    const G = rgba[p + 1]
    const B = rgba[p + 2]
    r[R]++
    g[G]++
    b[B]++
    y[luma(R, G, B)]++
    if (R === 255 || G === 255 || B === 255) high++
    else if ((R | G | B) === 0) low++
  }
  return {
    source: 'jpeg',
    bins: BINS,
    channels: [
      { name: 'r', counts: r },
      { name: 'g', counts: g },
      { name: 'b', counts: b },
      { name: 'y', counts: y },
    ],
    total: n,
    clippedLow: n ? low / n : 0,
    clippedHigh: n ? high / n : 0,
  }
}

// RGBA overlay: highlights where any channel is at 255, shadows where all
// are 0, clear elsewhere.
export function clippingMask(rgba, width, height, out = new Uint8ClampedArray(width * height * 4)) {
  const n = width * height
  for (let i = 0, p = 0; i < n; i++, p += 4) {
    const R = rgba[p]
    const G = rgba[p + 1]
    const B = rgba[p + 2]
    let c = null
    if (R === 255 || G === 255 || B === 255) c = HIGHLIGHT_RGBA
    else if ((R | G | B) === 0) c = SHADOW_RGBA
    if (c) {
      out[p] = c[0]
      out[p + 1] = c[1]
      out[p + 2] = c[2]
      out[p + 3] = c[3]
    } else {
      out[p + 3] = 0
    }
  }
  return out
}

// `rows` rows of RGBA into a plane from pixel `at` on (the picture is
// read a band at a time, into one plane).
export function lumaPlane(rgba, width, rows, out = new Uint8Array(width * rows), at = 0) {
  const n = width * rows
  for (let i = 0, p = 0; i < n; i++, p += 4) out[at + i] = luma(rgba[p], rgba[p + 1], rgba[p + 2])
  return out
}

// |Laplacian| of the luminance, 4-neighbour; the border stays 0.
export function edgeMagnitude(y, width, height) {
  const out = new Uint16Array(width * height)
  for (let row = 1; row < height - 1; row++) {
    let i = row * width + 1
    for (let col = 1; col < width - 1; col++, i++) {
      const v = 4 * y[i] - y[i - 1] - y[i + 1] - y[i - width] - y[i + width]
      out[i] = v < 0 ? -v : v
    }
  }
  return out
}

// Edges at least half as strong as the picture's strongest (its top half
// per cent, so a few hot pixels do not set the bar), and never faint ones:
// a soft frame, whose strongest edges are faint, shows little. The floor
// sits above what sensor noise and JPEG blocks give on a flat area.
export const PEAKING_TOP = 0.005
export const PEAKING_RATIO = 0.5
export const PEAKING_FLOOR = 48
const MAX_MAGNITUDE = 4 * 255

export function peakingThreshold(magnitude, options) {
  const counts = new Uint32Array(MAX_MAGNITUDE + 1)
  for (let i = 0; i < magnitude.length; i++) counts[magnitude[i]]++
  return thresholdOfCounts(counts, magnitude.length, options)
}

// The same from a luminance plane, counting the edges without keeping them
// (a 24 MP frame's magnitudes would take 48 MB).
export function peakingThresholdOfPlane(y, width, height, options) {
  const counts = new Uint32Array(MAX_MAGNITUDE + 1)
  for (let row = 1; row < height - 1; row++) {
    let i = row * width + 1
    for (let col = 1; col < width - 1; col++, i++) {
      const v = 4 * y[i] - y[i - 1] - y[i + 1] - y[i - width] - y[i + width]
      counts[v < 0 ? -v : v]++
    }
  }
  // The border counts as no edge, as in edgeMagnitude.
  const n = width * height
  counts[0] += n - Math.max(0, width - 2) * Math.max(0, height - 2)
  return thresholdOfCounts(counts, n, options)
}

function thresholdOfCounts(counts, n, { top = PEAKING_TOP, ratio = PEAKING_RATIO, floor = PEAKING_FLOOR } = {}) {
  let want = Math.max(1, Math.floor(n * top))
  let strong = MAX_MAGNITUDE
  for (; strong > 0; strong--) {
    want -= counts[strong]
    if (want <= 0) break
  }
  return Math.max(floor, Math.round(strong * ratio))
}

export function peakingMask(magnitude, width, height, threshold, out = new Uint8ClampedArray(width * height * 4)) {
  const n = width * height
  for (let i = 0, p = 0; i < n; i++, p += 4) {
    if (magnitude[i] >= threshold) {
      out[p] = PEAKING_RGBA[0]
      out[p + 1] = PEAKING_RGBA[1]
      out[p + 2] = PEAKING_RGBA[2]
      out[p + 3] = PEAKING_RGBA[3]
    } else {
      out[p + 3] = 0
    }
  }
  return out
}

// The analysis size: the picture's own size, its longer side cut to `cap`.
export function analysisSize(width, height, cap) {
  const s = Math.min(1, cap / Math.max(width, height, 1))
  return { width: Math.max(1, Math.round(width * s)), height: Math.max(1, Math.round(height * s)) }
}

// Per pixel: 1 where any channel is at 255, 2 where all are 0, else 0.
export const CLIP_HIGH = 1
export const CLIP_LOW = 2
export function clipPlane(rgba, width, rows, out = new Uint8Array(width * rows), at = 0) {
  const n = width * rows
  for (let i = 0, p = 0; i < n; i++, p += 4) {
    const R = rgba[p]
    const G = rgba[p + 1]
    const B = rgba[p + 2]
    out[at + i] = R === 255 || G === 255 || B === 255 ? CLIP_HIGH : (R | G | B) === 0 ? CLIP_LOW : 0
  }
  return out
}

// Where each of `out` mask pixels begins over [from, to), and `to` last:
// `out` is at most to - from, so each takes at least one plane pixel.
function spans(from, to, out) {
  const starts = new Int32Array(out + 1)
  const step = (to - from) / out
  for (let i = 0; i < out; i++) starts[i] = from + Math.floor(i * step)
  starts[out] = to
  return starts
}

// A mask of `rect` (plane pixels [x0, x1) x [y0, y1)) at outW x outH: a
// mask pixel is painted when any plane pixel it stands for is, so a thin
// in-focus edge still shows when the mask is smaller than the plane.
function regionMask(width, height, rect, outW, outH, colourOf) {
  const out = new Uint8ClampedArray(outW * outH * 4)
  const xs = spans(rect.x0, rect.x1, outW)
  const ys = spans(rect.y0, rect.y1, outH)
  for (let oy = 0; oy < outH; oy++) {
    const ya = ys[oy]
    const yb = Math.min(height, ys[oy + 1])
    for (let ox = 0; ox < outW; ox++) {
      const xa = xs[ox]
      const xb = Math.min(width, xs[ox + 1])
      const c = colourOf(xa, xb, ya, yb)
      if (c) {
        const p = (oy * outW + ox) * 4
        out[p] = c[0]
        out[p + 1] = c[1]
        out[p + 2] = c[2]
        out[p + 3] = c[3]
      }
    }
  }
  return out
}

export function peakingRegionMask(y, width, height, threshold, rect, outW, outH) {
  return regionMask(width, height, rect, outW, outH, (xa, xb, ya, yb) => {
    for (let row = Math.max(1, ya); row < Math.min(height - 1, yb); row++) {
      for (let col = Math.max(1, xa), i = row * width + col; col < Math.min(width - 1, xb); col++, i++) {
        const v = 4 * y[i] - y[i - 1] - y[i + 1] - y[i - width] - y[i + width]
        if ((v < 0 ? -v : v) >= threshold) return PEAKING_RGBA
      }
    }
    return null
  })
}

// Highlights win over shadows where a mask pixel stands for both.
export function clippingRegionMask(clip, width, height, rect, outW, outH) {
  return regionMask(width, height, rect, outW, outH, (xa, xb, ya, yb) => {
    let low = false
    for (let row = ya; row < yb; row++) {
      for (let i = row * width + xa, end = row * width + xb; i < end; i++) {
        if (clip[i] === CLIP_HIGH) return HIGHLIGHT_RGBA
        if (clip[i] === CLIP_LOW) low = true
      }
    }
    return low ? SHADOW_RGBA : null
  })
}
