// SPDX-License-Identifier: GPL-3.0-or-later
import { describe, expect, it, vi } from 'vitest'
import { reactive, ref, shallowRef } from 'vue'
import { useMarks } from './useMarks.js'

function deferred() {
  let resolve, reject
  const promise = new Promise((res, rej) => ((resolve = res), (reject = rej)))
  return { promise, resolve, reject }
}
const settle = () => new Promise((r) => setTimeout(r, 0))

// A page with frames read from disk and a backend whose every call waits
// until the test answers it.
function setup(records) {
  const images = records.map((r) => reactive({ ...r }))
  const calls = []
  const call = vi.fn((method, path, value) => {
    const d = deferred()
    calls.push({ method, path, value, ...d })
    return d.promise
  })
  const selectedImages = shallowRef([images[0]])
  const marks = useMarks({
    call,
    selectedImages,
    filteredImages: shallowRef(images),
    autoAdvance: ref(false),
    advanceTo: () => {},
    clearSelection: () => {},
  })
  vi.spyOn(console, 'error').mockImplementation(() => {})
  vi.spyOn(console, 'log').mockImplementation(() => {})
  return { images, calls, marks, selectedImages }
}

const forbidden = () => Object.assign(new Error('SaveImageRating: HTTP 403'), { status: 403 })

describe('useMarks when a save fails', () => {
  it('puts the badge back to the disk value, tells once, and a retry goes out', async () => {
    const { images, calls, marks, selectedImages } = setup([
      { url: '/p/a.jpg', rating: 2, label: '' },
      { url: '/p/b.jpg', rating: 0, label: 'Red' },
    ])
    marks.setRating(5)
    expect(images[0].rating).toBe(5)
    await settle()
    calls[0].reject(new Error('save rating: open /p/a.xmp: permission denied'))
    await settle()
    expect(images[0].rating).toBe(2)
    expect(marks.saveFailure.value).toBe('Не удалось сохранить отметку: файл XMP не записан')

    // A second failure while the message shows changes nothing in it.
    selectedImages.value = [images[1]]
    marks.setLabel('Blue')
    await settle()
    calls[1].reject(forbidden())
    await settle()
    expect(images[1].label).toBe('Red')
    expect(marks.saveFailure.value).toBe('Не удалось сохранить отметку: файл XMP не записан')

    // The queue carries on: pressing the key again sends again and sticks.
    marks.dismissSaveFailure()
    selectedImages.value = [images[0]]
    marks.setRating(5)
    await settle()
    expect(calls).toHaveLength(3)
    expect(calls[2]).toMatchObject({ method: 'SaveImageRating', path: '/p/a.jpg', value: 5 })
    calls[2].resolve(null)
    await settle()
    expect(images[0].rating).toBe(5)
    expect(marks.saveFailure.value).toBeNull()
  })

  it('lets a newer save decide, and goes back to the last value that reached the disk', async () => {
    const { images, calls, marks } = setup([{ url: '/p/a.jpg', rating: 1, label: '' }])
    marks.setRating(3)
    marks.setRating(4)
    marks.setRating(5)
    await settle()
    // Saves of one frame go out one at a time.
    expect(calls).toHaveLength(1)
    calls[0].resolve(null)
    await settle()
    calls[1].reject(Object.assign(new Error('SaveImageRating: Failed to fetch'), { network: true }))
    await settle()
    // The newest save is still on its way: the screen keeps showing it.
    expect(images[0].rating).toBe(5)
    calls[2].reject(Object.assign(new Error('SaveImageRating: Failed to fetch'), { network: true }))
    await settle()
    expect(images[0].rating).toBe(3)
    expect(marks.saveFailure.value).toBe('Не удалось сохранить отметку: нет связи с программой')
  })

  it('undoes a rejection that did not reach the disk, rating and label', async () => {
    const { images, calls, marks } = setup([{ url: '/p/a.jpg', rating: 4, label: 'Green' }])
    marks.toggleReject()
    expect(images[0]).toMatchObject({ rating: -1, label: '' })
    await settle()
    expect(calls.map((c) => c.method)).toEqual(['SaveImageRating'])
    calls[0].reject(forbidden())
    await settle()
    calls[1].reject(forbidden())
    await settle()
    expect(images[0]).toMatchObject({ rating: 4, label: 'Green' })
    expect(images[0].ratingBeforeReject).toBeUndefined()
    expect(marks.saveFailure.value).toBe('Не удалось сохранить отметку: нет доступа, откройте адрес программы заново')
  })
})
