// SPDX-License-Identifier: GPL-3.0-or-later
// Metadata of up to four frames on display, asked for whenever the shown set
// is recomputed; only the newest batch is kept.
import { shallowRef, watch } from 'vue'

export function useDisplayMetadata({ call, viewerImages }) {
  const metadataByImageUrl = shallowRef({})
  let request = 0
  watch(
    viewerImages,
    async (images) => {
      const mine = ++request
      metadataByImageUrl.value = {}
      const shown = images.slice(0, 4)
      if (shown.length === 0) return
      const results = await Promise.all(
        shown.map((image) =>
          call('GetImageMetadata', image.url).then(
            (md) => [image.url, md],
            (err) => {
              // No readable metadata (no EXIF, a damaged file) is a state of the
              // frame, not a fault of the page: a warning.
              console.warn(`Не удалось загрузить метаданные для ${image.url}:`, err)
              return null
            },
          ),
        ),
      )
      if (mine === request) metadataByImageUrl.value = Object.fromEntries(results.filter((r) => r))
    },
    { immediate: true },
  )
  return metadataByImageUrl
}
