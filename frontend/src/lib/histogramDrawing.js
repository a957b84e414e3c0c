// SPDX-License-Identifier: GPL-3.0-or-later
// Curves of a histogram record for a plot of width x height px. The scale
// is set by the tallest inner bin: a frame with a blown sky would otherwise
// show one spike at 255 and nothing else; the end bins are cut at the top.
const COLOURS = {
  r: 'rgba(255, 70, 70, 0.55)',
  g: 'rgba(70, 230, 90, 0.55)',
  g1: 'rgba(70, 230, 90, 0.55)',
  g2: 'rgba(40, 170, 140, 0.55)',
  b: 'rgba(80, 120, 255, 0.6)',
}

export function histogramCurves(record, width, height) {
  const bins = record.bins
  let top = 0
  for (const c of record.channels) {
    for (let i = 1; i < bins - 1; i++) top = Math.max(top, c.counts[i])
  }
  if (top === 0) for (const c of record.channels) for (let i = 0; i < bins; i++) top = Math.max(top, c.counts[i])
  const scale = top > 0 ? Math.sqrt(top) : 1
  return record.channels.map((c) => {
    const points = []
    for (let i = 0; i < bins; i++) {
      // Square-root scale: the quiet parts of the range stay visible.
      const h = Math.min(1, Math.sqrt(c.counts[i]) / scale)
      points.push([((i + 0.5) * width) / bins, height - h * height])
    }
    const isLuma = c.name === 'y'
    return {
      name: c.name,
      points,
      fill: isLuma ? null : (COLOURS[c.name] ?? 'rgba(200, 200, 200, 0.5)'),
      stroke: isLuma ? 'rgba(255, 255, 255, 0.85)' : null,
    }
  })
}
