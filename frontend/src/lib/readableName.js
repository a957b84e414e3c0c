// SPDX-License-Identifier: GPL-3.0-or-later
// A folder or file name for display. Bytes of a name that are not UTF-8
// reach the page as U+EF80..U+EFFF (U+EF00 + the byte) so the path goes back
// byte for byte; shown as they are they would be boxes. Names from old
// Windows disks and cards are mostly Windows-1251 or KOI8-R, so each such
// name is read as the legacy encoding that makes the most sense of it, the
// way the backend names files in a listing.

const BYTE_ESCAPE = 0xef00
const ESCAPED = /[\uef80-\uefff]/
const CHARSETS = ['windows-1251', 'koi8-r', 'windows-1252']
const decoders = new Map()

function decoder(charset) {
  if (!decoders.has(charset)) {
    let d = null
    try {
      d = new TextDecoder(charset, { fatal: true })
    } catch {
      // A web view without this encoding: skip the guess.
    }
    decoders.set(charset, d)
  }
  return decoders.get(charset)
}

function scriptOf(ch) {
  if (!/\p{L}/u.test(ch)) return ''
  const c = ch.codePointAt(0)
  if (c < 0x250) return 'latin'
  if (c >= 0x400 && c < 0x530) return 'cyrillic'
  return ''
}

const isUpper = (ch) => ch !== ch.toLowerCase()
const isLower = (ch) => ch !== ch.toUpperCase()

// How much sense `text` makes as words: letters of one script side by side
// score, a change of script or a capital after a small letter costs, runs of
// accented Latin letters earn nothing, symbols a name rarely holds cost most.
export function plausibility(text) {
  let score = 0
  let prev = ''
  for (const ch of text) {
    const c = ch.codePointAt(0)
    const s = scriptOf(ch)
    const ps = prev ? scriptOf(prev) : ''
    if (c >= 0x80 && !s && !/[\p{Nd}\s]/u.test(ch)) score -= 3
    if (s && ps) {
      if (s !== ps) score -= 2
      else if (!(s === 'latin' && c >= 0x80 && prev.codePointAt(0) >= 0x80)) score += 1
      if (isUpper(ch) && isLower(prev)) score -= 1
    }
    prev = ch
  }
  return score
}

function readableElement(element) {
  if (!ESCAPED.test(element)) return element
  const encoder = new TextEncoder()
  const bytes = []
  for (const ch of element) {
    const c = ch.codePointAt(0)
    if (c >= BYTE_ESCAPE + 0x80 && c <= BYTE_ESCAPE + 0xff) bytes.push(c - BYTE_ESCAPE)
    else bytes.push(...encoder.encode(ch))
  }
  const raw = Uint8Array.from(bytes)
  let best = null
  let bestScore = 0
  for (const charset of CHARSETS) {
    const d = decoder(charset)
    if (!d) continue
    let text
    try {
      text = d.decode(raw)
    } catch {
      continue
    }
    // A control character means the guess is wrong.
    if (/\p{Cc}/u.test(text)) continue
    const score = plausibility(text)
    if (best === null || score > bestScore) {
      best = text
      bestScore = score
    }
  }
  return best ?? element.replace(/[\uef80-\uefff]/g, '\ufffd')
}

// Each "/"-separated element made readable on its own.
export function readableName(path) {
  const text = String(path ?? '')
  if (!ESCAPED.test(text)) return text
  return text.split('/').map(readableElement).join('/')
}
