// SPDX-License-Identifier: GPL-3.0-or-later
import { describe, expect, it } from 'vitest'
import { keyAction } from './keymap.js'

const key = (k, extra = {}) => ({ key: k, code: '', metaKey: false, ctrlKey: false, shiftKey: false, repeat: false, target: null, ...extra })
const result = (event, hasSelection = true) => {
  const a = keyAction(event, hasSelection)
  return a && [a.action, a.arg]
}

describe('keyAction', () => {
  it.each([
    // The earlier row wins.
    [key('?', { code: 'Slash', shiftKey: true }), ['toggle-help', undefined]],
    [key('Home'), ['jump', 'start']],
    [key('ArrowLeft', { metaKey: true }), ['jump', 'start']],
    [key('End'), ['jump', 'end']],
    [key('ArrowRight', { metaKey: true }), ['jump', 'end']],
    [key('ArrowLeft'), ['step', 'prev']],
    [key('ArrowRight'), ['step', 'next']],
    [key(' ', { code: 'Space' }), ['step', 'next']],
    [key('a', { ctrlKey: true }), ['select-all', undefined]],
    [key('ф', { metaKey: true }), ['select-all', undefined]],
    [key('A', { ctrlKey: true, shiftKey: true }), null],
    [key('\\'), ['toggle-saved-filters', undefined]],
    [key('ё'), ['toggle-saved-filters', undefined]],
    [key(']', { code: 'BracketRight' }), ['burst', 'next']],
    [key('ъ', { code: 'BracketRight' }), ['burst', 'next']],
    [key('[', { code: 'BracketLeft' }), ['burst', 'prev']],
    [key('х', { code: 'BracketLeft' }), ['burst', 'prev']],
    [key('['), ['burst', 'prev']],
    [key('+'), ['zoom-in', undefined]],
    [key('='), ['zoom-in', undefined]],
    [key('+', { repeat: true }), ['none', undefined]],
    [key('-'), ['zoom-out', undefined]],
    [key('Z'), ['zoom-toggle', undefined]],
    [key('я'), ['zoom-toggle', undefined]],
    [key('z', { repeat: true }), ['none', undefined]],
    [key('c'), ['zoom-actual', undefined]],
    [key('С'), ['zoom-actual', undefined]],
    [key('c', { repeat: true }), ['none', undefined]],
    [key('L'), ['toggle-keep-zoom', undefined]],
    [key('д'), ['toggle-keep-zoom', undefined]],
    [key('f'), ['toggle-peaking', undefined]],
    [key('а'), ['toggle-peaking', undefined]],
    [key('h'), ['toggle-histogram', undefined]],
    [key('Р'), ['toggle-histogram', undefined]],
    [key('k'), ['toggle-clipping', undefined]],
    [key('л', { repeat: true }), ['none', undefined]],
    [key('J'), ['toggle-histogram-source', undefined]],
    [key('о'), ['toggle-histogram-source', undefined]],
    [key('j', { repeat: true }), ['none', undefined]],
    [key('f', { ctrlKey: true }), null],
    [key('0'), ['rating', 0]],
    [key('5', { repeat: true }), ['rating', 5]],
    [key('6'), null],
    [key('x'), ['reject', undefined]],
    [key('Ч'), ['reject', undefined]],
    [key('r'), ['label', 'Red']],
    [key('к'), ['label', 'Red']],
    [key('Y'), ['label', 'Yellow']],
    [key('н'), ['label', 'Yellow']],
    [key('g'), ['label', 'Green']],
    [key('п'), ['label', 'Green']],
    [key('b'), ['label', 'Blue']],
    [key('и'), ['label', 'Blue']],
    [key('p'), ['label', 'Purple']],
    [key('з'), ['label', 'Purple']],
    [key('w'), ['clear-label', undefined]],
    [key('ц'), ['clear-label', undefined]],
    // Modifiers are not looked at from the zoom row on.
    [key('r', { ctrlKey: true }), ['label', 'Red']],
    [key('q'), null],
  ])('%o -> %j', (event, want) => expect(result(event)).toEqual(want))

  it('acts only on navigation and help with nothing selected', () => {
    expect(result(key('ArrowRight'), false)).toEqual(['step', 'next'])
    expect(result(key('a', { ctrlKey: true }), false)).toEqual(['select-all', undefined])
    for (const k of ['3', 'x', 'r', 'w', '+', 'z']) expect(keyAction(key(k), false)).toBeNull()
  })

  it('leaves keys typed into text fields alone', () => {
    const input = document.createElement('input')
    const checkbox = document.createElement('input')
    checkbox.type = 'checkbox'
    expect(keyAction(key('3', { target: input }), true)).toBeNull()
    expect(keyAction(key('ArrowRight', { target: document.createElement('textarea') }), true)).toBeNull()
    expect(result(key('3', { target: checkbox }))).toEqual(['rating', 3])
  })

  it('asks to keep the browser away from every key it takes', () => {
    expect(keyAction(key('x'), true).preventDefault).toBe(true)
    expect(keyAction(key('+', { repeat: true }), true).preventDefault).toBe(true)
  })
})
