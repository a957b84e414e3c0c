// SPDX-License-Identifier: GPL-3.0-or-later
// The page's record of one frame, made from the backend's ImageFile.
import { reactive } from 'vue'
import { yieldToPage } from './yieldToPage.js'

export function toPageImage(file) {
  return {
    name: file.Name,
    url: file.Path,
    rating: file.Rating,
    label: file.Label || '',
    hasCompanion: !!file.HasCompanion,
  }
}

// Records of a whole listing, made a slice at a time, each in a turn of its
// own when there is more than one, so that the page keeps painting while
// tens of thousands arrive. Resolves to null when `isStale()` turns true on
// the way (a newer listing started).
export async function toPageImages(files, isStale = () => false, sliceSize = 2000) {
  const images = new Array(files.length)
  for (let start = 0; start < files.length; start += sliceSize) {
    if (files.length > sliceSize) {
      await yieldToPage()
      if (isStale()) return null
    }
    const end = Math.min(files.length, start + sliceSize)
    for (let i = start; i < end; i++) images[i] = reactive(toPageImage(files[i]))
  }
  return images
}
