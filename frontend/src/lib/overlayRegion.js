// SPDX-License-Identifier: GPL-3.0-or-later
// Which part of the picture an overlay mask covers, and at what size. The
// mask is made for the part on screen (with a margin, so that a pan shows
// it at once) at the screen's resolution, never larger: at 100 % a 24 MP
// frame shows about a megapixel of itself, and a mask of the whole picture
// would be handed to the compositor on the page's thread at every step.
// A region is in picture fractions (u0, v0)-(u1, v1), plus the mask's size
// in pixels.

const clamp01 = (v) => Math.min(1, Math.max(0, v))

// The part of the picture in view, widened on every side by `margin` times
// the box, and the mask size that gives one mask pixel per device pixel
// (or per picture pixel, where those are fewer). Null when nothing shows.
// `box` is the image element's size, `fit` the picture's size in it at
// zoom 1, `natural` the picture's own pixels, `pan` as the view holds it.
export function visibleRegion({ box, fit, natural, zoom, pan, dpr = 1, margin = 0 }) {
  if (!(box.width > 0 && box.height > 0 && fit.width > 0 && fit.height > 0 && zoom > 0)) return null
  const w = zoom * fit.width
  const h = zoom * fit.height
  const mx = margin * box.width
  const my = margin * box.height
  const u0 = clamp01(0.5 + (-box.width / 2 - mx - pan.x) / w)
  const u1 = clamp01(0.5 + (box.width / 2 + mx - pan.x) / w)
  const v0 = clamp01(0.5 + (-box.height / 2 - my - pan.y) / h)
  const v1 = clamp01(0.5 + (box.height / 2 + my - pan.y) / h)
  if (!(u1 > u0 && v1 > v0)) return null
  const scale = Math.min(1, (w * (dpr > 0 ? dpr : 1)) / natural.width)
  return {
    u0,
    v0,
    u1,
    v1,
    width: Math.max(1, Math.round((u1 - u0) * natural.width * scale)),
    height: Math.max(1, Math.round((v1 - v0) * natural.height * scale)),
  }
}

// Whether the mask of `have` serves `need`: it covers it and is drawn at
// about the same resolution (a zoom of a tenth or more asks for a new one).
export function regionServes(have, need) {
  if (!have || !need) return false
  const eps = 1e-9
  if (need.u0 < have.u0 - eps || need.v0 < have.v0 - eps || need.u1 > have.u1 + eps || need.v1 > have.v1 + eps) return false
  const densityHave = have.width / (have.u1 - have.u0)
  const densityNeed = need.width / (need.u1 - need.u0)
  return Math.abs(densityHave / densityNeed - 1) < 0.1
}

// Where a region's canvas goes in the image element's box (CSS px), and the
// origin that makes the picture's transform (about the box's centre) move
// it with the picture.
export function regionBox(region, box, fit) {
  const left = (box.width - fit.width) / 2 + region.u0 * fit.width
  const top = (box.height - fit.height) / 2 + region.v0 * fit.height
  return {
    left,
    top,
    width: (region.u1 - region.u0) * fit.width,
    height: (region.v1 - region.v0) * fit.height,
    originX: box.width / 2 - left,
    originY: box.height / 2 - top,
  }
}

// The rows and columns of a plane of `width` x `height` that a region
// takes: whole pixels, at least one.
export function regionPixels(region, width, height) {
  const x0 = Math.min(width - 1, Math.floor(region.u0 * width))
  const y0 = Math.min(height - 1, Math.floor(region.v0 * height))
  const x1 = Math.max(x0 + 1, Math.min(width, Math.ceil(region.u1 * width)))
  const y1 = Math.max(y0 + 1, Math.min(height, Math.ceil(region.v1 * height)))
  return { x0, y0, x1, y1 }
}
