// SPDX-License-Identifier: GPL-3.0-or-later
// Image URLs for a frame path. The server decodes the path exactly once, so
// everything that could end the path early ("?", "#") or be decoded ("%")
// is escaped here; the rest of the URL-safe punctuation stays readable.
// A file name's bytes that are not UTF-8 reach the page as U+EF80..U+EFFF
// (U+EF00 + the byte); they go back as that very byte, so the URL names the
// file byte for byte.

const SAFE = /^[A-Za-z0-9\/\-_.!~*'();,:=+$&@]*$/
const SAFE_BYTE = new Uint8Array(128)
for (const c of "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789/-_.!~*'();,:=+$&@") {
  SAFE_BYTE[c.charCodeAt(0)] = 1
}
const encoder = new TextEncoder()
const HEX = '0123456789ABCDEF'
const BYTE_ESCAPE = 0xef00

export function encodePath(path) {
  const p = String(path ?? '').replaceAll('\\', '/')
  if (SAFE.test(p)) return p
  // TextEncoder turns a lone surrogate into U+FFFD instead of throwing.
  let out = ''
  const put = (b) => {
    if (b < 128 && SAFE_BYTE[b]) out += String.fromCharCode(b)
    else out += '%' + HEX[b >> 4] + HEX[b & 15]
  }
  let run = ''
  for (const ch of p) {
    const c = ch.codePointAt(0)
    if (c >= BYTE_ESCAPE + 0x80 && c <= BYTE_ESCAPE + 0xff) {
      for (const b of encoder.encode(run)) put(b)
      run = ''
      put(c - BYTE_ESCAPE)
    } else {
      run += ch
    }
  }
  for (const b of encoder.encode(run)) put(b)
  return out
}

export function thumbUrl(path) {
  return '/thumb/' + encodePath(path)
}

// With `viewerMode` the server treats the request as the one image on show
// and drops renders that an earlier one started.
export function localUrl(path, viewerMode = false) {
  return '/local/' + encodePath(path) + (viewerMode ? '?mode=viewer' : '')
}

// The full-resolution picture of a frame, for 100 % and above. A JPEG or
// PNG frame and a RAW frame shown through its companion JPEG are already
// shown at full size: null. Otherwise (a RAW file's preview or development,
// a TIFF or HEIF rendering) the server is asked for the full-size picture;
// it answers with the largest it has, so the page keeps what it shows
// unless the answer is larger.
const SHOWN_WHOLE = new Set(['jpg', 'jpeg', 'png'])
const RAW_EXTENSIONS = new Set(['nef', 'cr2', 'cr3', 'dng', 'arw', 'raf', 'rw2', 'rw3', 'orf'])

const extensionOf = (path) => {
  const p = String(path ?? '')
  const dot = p.lastIndexOf('.')
  return dot === -1 ? '' : p.slice(dot + 1).toLowerCase()
}

// A RAW file by its name, as the backend tells them.
export const isRawPath = (path) => RAW_EXTENSIONS.has(extensionOf(path))

export function fullSizeUrl(image) {
  const path = String(image?.url ?? '')
  const ext = extensionOf(path)
  if (SHOWN_WHOLE.has(ext)) return null
  if (RAW_EXTENSIONS.has(ext) && image.hasCompanion) return null
  return '/local/' + encodePath(path) + '?mode=viewer&size=full'
}

// Whether the picture shown already has every pixel the frame has, by the
// frame's metadata (many cameras embed a full-size preview): then asking
// for the full size would fetch and decode the same picture again. Unknown
// sizes say no.
export function showsFullSize(metadata, naturalWidth, naturalHeight) {
  const side = Math.max(Number(metadata?.Width) || 0, Number(metadata?.Height) || 0)
  return side > 0 && side <= Math.max(naturalWidth, naturalHeight)
}
