// SPDX-License-Identifier: GPL-3.0-or-later
// The breadcrumb's view of a folder path: clickable segments, the middle ones
// folded into an overflow menu, and the name of an external volume.

import { readableName } from './readableName.js'

export const HEAD_COUNT = 0
export const TAIL_COUNT = 2

export function pathSegments(path) {
  const pieces = (path || '').split('/').filter((p) => p !== '')
  return pieces.map((name, i) => ({
    name,
    label: readableName(name),
    fullPath: '/' + pieces.slice(0, i + 1).join('/'),
    isLast: i === pieces.length - 1,
  }))
}

// { head, hidden, tail }: with more than HEAD_COUNT + `tailCount` segments
// the middle goes into `hidden`. The open folder itself always stays shown.
export function foldSegments(segments, tailCount = TAIL_COUNT) {
  const tail = Math.max(1, tailCount)
  if (segments.length <= HEAD_COUNT + tail) return { head: [], hidden: [], tail: segments.slice() }
  return {
    head: segments.slice(0, HEAD_COUNT),
    hidden: segments.slice(HEAD_COUNT, segments.length - tail),
    tail: segments.slice(segments.length - tail),
  }
}

// Mount points of removable media: macOS /Volumes/NAME; on Linux the desktop
// mounts them as /media/USER/NAME or /run/media/USER/NAME.
const VOLUME_ROOTS = [['Volumes'], ['media', null], ['run', 'media', null]]

// The volume's name, or "" when the path is not on an external volume (or
// names only the mount root).
export function externalVolumeName(path) {
  if (!(path || '').startsWith('/')) return ''
  const pieces = path.split('/').filter((p) => p !== '')
  for (const root of VOLUME_ROOTS) {
    // null stands for the user's name: any single piece.
    if (pieces.length < root.length) continue
    if (!root.every((piece, i) => piece === null || piece === pieces[i])) continue
    return pieces[root.length] || ''
  }
  return ''
}
