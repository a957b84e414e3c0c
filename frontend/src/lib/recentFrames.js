// SPDX-License-Identifier: GPL-3.0-or-later
// What the pixel-reading worker has read of a few frames, by picture
// address: the one on show and those read ahead of the key. The one used
// longest ago goes first when there are more than `limit`.
export function createRecentFrames(limit) {
  const frames = new Map()

  function get(key) {
    const frame = frames.get(key)
    if (frame) {
      frames.delete(key)
      frames.set(key, frame)
    }
    return frame
  }

  function put(key, frame) {
    frames.delete(key)
    frames.set(key, frame)
    while (frames.size > limit) frames.delete(frames.keys().next().value)
  }

  return { get, put, keys: () => [...frames.keys()] }
}
