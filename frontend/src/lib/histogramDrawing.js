// SPDX-License-Identifier: GPL-3.0-or-later
// Curves of a histogram record for a plot of width x height px. The scale
// is set by the tallest inner bin: a frame with a blown sky would otherwise
// show one spike at 255 and nothing else; the end bins are cut at the top.
const COLOURS = {
  r: [255, 70, 70, 0.55],
  g: [70, 230, 90, 0.55],
  g1: [70, 230, 90, 0.55],
  g2: [40, 170, 140, 0.55],
  b: [80, 120, 255, 0.6],
}
const GREY = [200, 200, 200, 0.5]

// The fill of a channel's curve (an unknown channel is grey); `solid` for
// text in the channel's colour.
export function channelColour(name, solid = false) {
  const [r, g, b, a] = COLOURS[name] ?? GREY
  return `rgba(${r}, ${g}, ${b}, ${solid ? 1 : a})`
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
      fill: isLuma ? null : channelColour(c.name),
      stroke: isLuma ? 'rgba(255, 255, 255, 0.85)' : null,
    }
  })
}
