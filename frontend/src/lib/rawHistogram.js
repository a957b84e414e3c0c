// SPDX-License-Identifier: GPL-3.0-or-later
// The backend's sensor-data histogram as the viewer's histogram record, and
// the comparison with the picture's own: a JPEG that clips where the RAW
// data does not still has its highlights in the file.

// `answer` is GetRawHistogram's record (counts of samples per CFA channel,
// linear from the black to the white level).
export function rawHistogramRecord(answer) {
  const channels = (answer?.Channels || []).map((c) => ({
    name: String(c.Name || '').toLowerCase(),
    counts: Uint32Array.from(c.Counts || []),
  }))
  let total = 0
  let high = 0
  let low = 0
  for (const c of answer?.Channels || []) {
    total += Number(c.Total) || 0
    high += Number(c.ClippedHigh) || 0
    low += Number(c.ClippedLow) || 0
  }
  return {
    source: 'raw',
    bins: channels[0]?.counts.length || 0,
    channels,
    total,
    clippedLow: total ? low / total : 0,
    clippedHigh: total ? high / total : 0,
    white: Number(answer?.White) || 0,
  }
}

// Shares under this count as no clipping at all (a few hot pixels, specular points).
export const CLIP_NOTICE_SHARE = 0.001

// What the two histograms say about the highlights: 'jpeg-only' when the
// picture clips and the RAW data does not (they can be brought back),
// 'both' when the RAW data clips too, 'none' otherwise.
export function highlightVerdict(jpeg, raw) {
  const jpegClips = (jpeg?.clippedHigh || 0) >= CLIP_NOTICE_SHARE
  const rawClips = (raw?.clippedHigh || 0) >= CLIP_NOTICE_SHARE
  if (rawClips) return 'both'
  return jpegClips && raw ? 'jpeg-only' : 'none'
}

export const VERDICT_TEXT = {
  'jpeg-only': 'Пересвет только в JPEG: в RAW данные целы',
  both: 'Пересвет и в JPEG, и в RAW',
  none: '',
}

// The line under a RAW frame's histogram, or null: said only when the
// picture clips, whose highlights the photographer then wants to know about.
export function highlightNote(jpeg, raw) {
  if (!jpeg || !raw || (jpeg.clippedHigh || 0) < CLIP_NOTICE_SHARE) return null
  const verdict = highlightVerdict(jpeg, raw)
  return { verdict, text: VERDICT_TEXT[verdict] }
}
