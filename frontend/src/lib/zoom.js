// SPDX-License-Identifier: GPL-3.0-or-later
// Zoom levels. Keys and double click move between 100/200/400/800 %; the
// wheel has finer levels. From a wheel-only level a key goes to the nearest
// key level in its direction.
export const keyZoomSteps = [1, 2, 4, 8]
export const wheelZoomSteps = [1, 1.25, 1.5, 1.75, 2, 3, 4, 5, 6, 7, 8]

function stepUp(levels, zoom) {
  const next = levels.find((z) => z > zoom)
  return next ?? levels[levels.length - 1]
}

function stepDown(levels, zoom) {
  const below = levels.filter((z) => z < zoom)
  return below.length ? below[below.length - 1] : levels[0]
}

export const zoomInStep = (zoom) => stepUp(keyZoomSteps, zoom)
export const zoomOutStep = (zoom) => stepDown(keyZoomSteps, zoom)
export const doubleClickZoom = (zoom) => (zoom >= 8 ? 1 : zoomInStep(zoom))
export const wheelZoom = (zoom, direction) =>
  direction === 'in' ? stepUp(wheelZoomSteps, zoom) : stepDown(wheelZoomSteps, zoom)

// The Z key: away from 100 % it remembers the level and returns to 100 %;
// at 100 % it goes back to the remembered level.
export function toggleZoom(zoom, savedZoom) {
  if (zoom === 1) return { zoom: savedZoom, savedZoom }
  return { zoom: 1, savedZoom: zoom }
}
