// SPDX-License-Identifier: GPL-3.0-or-later
// Marks on the selected records. Each function changes the records in place
// (every view shares them) and returns the saves the backend must make, in
// order: { kind: 'rating' | 'label', image, value }.

export const labels = [
  { value: 'Red', keys: ['r', 'к'], title: 'Красная метка', color: '#e05252' },
  { value: 'Yellow', keys: ['y', 'н'], title: 'Жёлтая метка', color: '#d4b800' },
  { value: 'Green', keys: ['g', 'п'], title: 'Зелёная метка', color: '#5bad5b' },
  { value: 'Blue', keys: ['b', 'и'], title: 'Синяя метка', color: '#4b8fcc' },
  { value: 'Purple', keys: ['p', 'з'], title: 'Фиолетовая метка', color: '#9b5bd4' },
]

function forget(image) {
  delete image.ratingBeforeReject
  delete image.labelBeforeReject
}

export function setRating(images, n) {
  return images.map((image) => {
    // A rating ends a rejection, and with it what the rejection remembered.
    if (image.rating === -1) forget(image)
    image.rating = n
    return { kind: 'rating', image, value: n }
  })
}

export function toggleReject(images) {
  const restore = images.length > 0 && images.every((image) => image.rating === -1)
  const saves = []
  for (const image of images) {
    let rating = -1
    let label = image.label
    if (restore) {
      rating = Number.isInteger(image.ratingBeforeReject) ? image.ratingBeforeReject : 0
      if (typeof image.labelBeforeReject === 'string') label = image.labelBeforeReject
      forget(image)
    } else if (image.rating !== -1) {
      // Replace both remembered fields, so an older label cannot come back.
      forget(image)
      image.ratingBeforeReject = image.rating
      if (image.label) {
        image.labelBeforeReject = image.label
        label = ''
      }
    }
    image.rating = rating
    saves.push({ kind: 'rating', image, value: rating })
    if (label !== image.label) {
      image.label = label
      saves.push({ kind: 'label', image, value: label })
    }
  }
  return saves
}

export function setLabel(images, label) {
  return images.map((image) => {
    image.label = label
    return { kind: 'label', image, value: label }
  })
}

export const clearLabel = (images) => setLabel(images, '')
