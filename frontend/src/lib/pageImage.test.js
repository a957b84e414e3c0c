// SPDX-License-Identifier: GPL-3.0-or-later
import { describe, expect, it } from 'vitest'
import { isReactive, toRaw } from 'vue'
import { toPageImages } from './pageImage.js'

const file = (i) => ({ Name: `f${i}.jpg`, Path: `/p/f${i}.jpg`, Rating: i % 3, Label: i % 2 ? 'Red' : undefined, HasCompanion: i === 4 })

describe('toPageImages', () => {
  it('makes reactive records in the listing order across slices', async () => {
    const files = Array.from({ length: 7 }, (_, i) => file(i))
    const images = await toPageImages(files, () => false, 3)
    expect(images.every(isReactive)).toBe(true)
    expect(images.map(toRaw)).toEqual(
      files.map((f) => ({ name: f.Name, url: f.Path, rating: f.Rating, label: f.Label || '', hasCompanion: f.HasCompanion })),
    )
  })

  it('gives up when a newer listing started on the way', async () => {
    let checks = 0
    const images = await toPageImages(Array.from({ length: 7 }, (_, i) => file(i)), () => ++checks > 1, 3)
    expect(images).toBeNull()
  })
})
