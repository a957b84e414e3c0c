// SPDX-License-Identifier: GPL-3.0-or-later
// The "с пересветами" filter's state: the frames found so far, and the
// background scan's progress. The scan starts the first time the filter is
// switched on for a listing and ends with that listing; what it finds is
// handed to the filter at most once per animation frame.
import { onBeforeUnmount, reactive, shallowRef, watch } from 'vue'
import {
  DEFAULT_BLOWN_SHARE,
  pictureBlownShare,
  rawBlownShare,
  startHighlightScan,
} from '../lib/highlightScan.js'
import { thumbUrl } from '../lib/imageUrl.js'

export function useHighlightScan({ call, allImages, blownOnly, share = DEFAULT_BLOWN_SHARE }) {
  const blownPaths = shallowRef(new Set())
  const progress = reactive({ current: 0, total: 0, found: 0 })
  let scan = null
  let scannedList = null
  let found = new Set()
  let frame = 0

  function publish() {
    frame = 0
    blownPaths.value = new Set(found)
    progress.found = found.size
  }
  function schedule() {
    if (!frame) frame = requestAnimationFrame(publish)
  }

  function stop() {
    scan?.stop()
    scan = null
    if (frame) cancelAnimationFrame(frame)
    frame = 0
  }

  function start(list) {
    scannedList = list
    const paths = list.map((img) => img.url)
    scan = startHighlightScan(paths, {
      // The filter's requests are background ones: the viewer's never end them.
      measureRaw: (path) => call('GetRawHistogram', path, false).then(rawBlownShare),
      measurePicture: (path) => pictureBlownShare(thumbUrl(path)),
      onResult: (path, s) => {
        if (s !== null && s > share) {
          found.add(path)
          schedule()
        }
      },
      onProgress: ({ current, total }) => Object.assign(progress, { current, total }),
    })
    scan.finished.then(() => {
      if (scannedList === list) publish()
    })
  }

  watch(
    [blownOnly, allImages],
    ([on, list]) => {
      if (list !== scannedList) {
        stop()
        scannedList = null
        found = new Set()
        blownPaths.value = found
        Object.assign(progress, { current: 0, total: 0, found: 0 })
      }
      if (on && !scan && scannedList === null && list.length > 0) start(list)
    },
    { immediate: true },
  )
  onBeforeUnmount(stop)

  return { blownPaths, progress, share }
}
