// SPDX-License-Identifier: GPL-3.0-or-later
// Where the picture sits in its cell and how zoom and pan move it. The image
// element fills the cell and shows the picture whole (contain), then carries
// translate(pan) scale(zoom) about its centre; zoom 1 is "fit". A picture
// point is named by its fraction of the picture's width and height, so that
// frames of different sizes can share a point of interest.

// The picture's size in CSS px at fit, inside a box.
export function fitSize(naturalWidth, naturalHeight, boxWidth, boxHeight) {
  if (!(naturalWidth > 0 && naturalHeight > 0 && boxWidth > 0 && boxHeight > 0)) return { width: 0, height: 0 }
  const s = Math.min(boxWidth / naturalWidth, boxHeight / naturalHeight)
  return { width: naturalWidth * s, height: naturalHeight * s }
}

// One full-resolution pixel per device pixel: the photographer's 100 %.
export function actualSizeZoom(fitWidth, fullWidth, dpr = 1) {
  if (!(fitWidth > 0 && fullWidth > 0)) return 1
  return fullWidth / (fitWidth * (dpr > 0 ? dpr : 1))
}

// Full-resolution pixels per device pixel at a zoom (1 = 100 %).
export function pixelScale(zoom, fitWidth, fullWidth, dpr = 1) {
  if (!(fitWidth > 0 && fullWidth > 0)) return 0
  return (zoom * fitWidth * (dpr > 0 ? dpr : 1)) / fullWidth
}

export const scaleLabel = (scale) => `${Math.round(scale * 100)} %`

// The picture fraction under a point given relative to the cell's centre.
export function pointAt(point, pan, zoom, fit) {
  return {
    u: 0.5 + (point.x - pan.x) / (zoom * fit.width),
    v: 0.5 + (point.y - pan.y) / (zoom * fit.height),
  }
}

// The pan that puts picture fraction (u, v) at a point relative to the
// cell's centre.
export function panToPlace(u, v, point, zoom, fit) {
  return {
    x: point.x - (u - 0.5) * zoom * fit.width,
    y: point.y - (v - 0.5) * zoom * fit.height,
  }
}

// Zoom about a point: the picture point under it stays under it.
export function zoomAbout(pan, point, from, to) {
  const r = to / from
  return { x: r * pan.x + (1 - r) * point.x, y: r * pan.y + (1 - r) * point.y }
}

// What a frame's view is, seen as a point of interest and a pixel scale:
// the picture fraction at the cell's centre and full pixels per device pixel.
export function viewOf({ zoom, pan, fit, fullWidth, dpr }) {
  const { u, v } = pointAt({ x: 0, y: 0 }, pan, zoom, fit)
  return { u, v, scale: pixelScale(zoom, fit.width, fullWidth, dpr) }
}

// The zoom and pan that show another frame at the same pixel scale with the
// same picture fraction at the centre. Without a known scale the zoom
// factor is kept (same framing).
export function placeView(view, { fit, fullWidth, dpr }, fallbackZoom) {
  let zoom = view.scale > 0 && fullWidth > 0 ? view.scale * actualSizeZoom(fit.width, fullWidth, dpr) : fallbackZoom
  if (!(zoom > 0)) zoom = 1
  return { zoom, pan: panToPlace(view.u, view.v, { x: 0, y: 0 }, zoom, fit) }
}
