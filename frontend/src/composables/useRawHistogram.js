// SPDX-License-Identifier: GPL-3.0-or-later
// The sensor-data histogram of the single frame on show, while the
// histogram is on: asked as the viewer's request (the backend ends the
// previous one when the photographer moves on), kept only for the frame it
// was asked for. `record` is null for a frame the backend cannot count (a
// JPEG, a PNG) and until the answer comes.
import { shallowRef, watch } from 'vue'
import { rawHistogramRecord } from '../lib/rawHistogram.js'

export function useRawHistogram({ call, frame, enabled }) {
  const record = shallowRef(null)
  const failed = shallowRef(false)
  let asked = null

  watch(
    [frame, enabled],
    ([image, on]) => {
      const path = on && image ? image.url : null
      if (path === asked) return
      asked = path
      record.value = null
      failed.value = false
      if (!path) return
      call('GetRawHistogram', path, true).then(
        (answer) => {
          if (asked === path) record.value = rawHistogramRecord(answer)
        },
        () => {
          // Not a RAW file, unreadable, or ended because a newer frame came.
          if (asked === path) failed.value = true
        },
      )
    },
    { immediate: true },
  )

  return { record, failed }
}
