// SPDX-License-Identifier: GPL-3.0-or-later
// What the page knows is on disk for each frame's rating and label, so a
// save that fails can put the frame back: the screen must never show a mark
// the sidecar does not hold. Records are keyed by identity; a new listing
// brings new records, read from disk.
export function createDiskMarks() {
  const onDisk = new WeakMap() // record -> { rating, label } last known on disk
  const newest = new WeakMap() // record -> { rating, label } ticket of the newest save

  let tickets = 0

  // Before a change: the record still holds what was read from disk, unless
  // an earlier save already told us better.
  function remember(images) {
    for (const image of images) {
      if (!onDisk.has(image)) onDisk.set(image, { rating: image.rating, label: image.label })
    }
  }

  // A save of `kind` is on its way; returns its ticket.
  function sending(image, kind) {
    const ticket = ++tickets
    newest.set(image, { ...newest.get(image), [kind]: ticket })
    return ticket
  }

  function saved(image, kind, value) {
    const disk = onDisk.get(image)
    if (disk) disk[kind] = value
  }

  // A save failed: the record goes back to the disk's value, unless a newer
  // save of the same kind is still on its way (it decides). True when the
  // record changed.
  function failed(image, kind, ticket) {
    if (newest.get(image)?.[kind] !== ticket) return false
    const disk = onDisk.get(image)
    if (!disk || image[kind] === disk[kind]) return false
    image[kind] = disk[kind]
    if (kind === 'rating' && disk.rating !== -1) {
      // The rejection did not reach the disk; what it remembered goes too.
      delete image.ratingBeforeReject
      delete image.labelBeforeReject
    }
    return true
  }

  return { remember, sending, saved, failed }
}

// The photographer's short message for a failed save, by how it failed.
export function saveFailureText(err) {
  let reason = 'файл XMP не записан'
  if (err && err.network) reason = 'нет связи с программой'
  else if (err && err.status === 403) reason = 'нет доступа, откройте адрес программы заново'
  return `Не удалось сохранить отметку: ${reason}`
}
