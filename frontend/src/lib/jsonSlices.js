// SPDX-License-Identifier: GPL-3.0-or-later
// Parses a large JSON answer of the form {"result":[…]} a slice of the array
// at a time, yielding to the page between slices: one JSON.parse of a
// 50,000-frame listing holds the page for well over the time of a frame.
// Any other text is parsed whole.
import { yieldToPage } from './yieldToPage.js'

const PREFIX = '{"result":['

export async function parseAnswerInSlices(text, { sliceChars = 131072, yieldNow = yieldToPage } = {}) {
  if (!text.startsWith(PREFIX)) return JSON.parse(text)
  const items = []
  const open = PREFIX.length - 1 // the array's "["
  let pieceStart = open + 1
  let lastComma = -1 // last "," between elements not parsed yet
  let depth = 0
  let inString = false
  let i = pieceStart
  for (;;) {
    const stop = Math.min(text.length, i + sliceChars)
    for (; i < stop; i++) {
      const c = text.charCodeAt(i)
      if (inString) {
        if (c === 92) i++ // backslash: skip the escaped character
        else if (c === 34) inString = false
      } else if (c === 34) inString = true
      else if (c === 123 || c === 91) depth++
      else if (c === 125 || c === 93) {
        if (depth === 0) {
          // The end of the array: the rest must close the object.
          if (c !== 93 || text.slice(i + 1).trim() !== '}') return JSON.parse(text)
          addPiece(items, text, pieceStart, i)
          return { result: items }
        }
        depth--
      } else if (c === 44 && depth === 0) lastComma = i
    }
    if (i >= text.length) return JSON.parse(text) // unterminated: let JSON.parse say what is wrong
    if (lastComma > pieceStart) {
      addPiece(items, text, pieceStart, lastComma)
      pieceStart = lastComma + 1
    }
    await yieldNow()
  }
}

function addPiece(items, text, from, to) {
  const piece = text.slice(from, to)
  if (piece.trim() === '') return
  for (const item of JSON.parse(`[${piece}]`)) items.push(item)
}
