// SPDX-License-Identifier: GPL-3.0-or-later
import { describe, expect, it } from 'vitest'
import { advanceTarget, clickSelection, jumpTarget, stepTarget, stepsTarget } from './selection.js'

const [a, b, c, d, e] = ['a', 'b', 'c', 'd', 'e'].map((url) => ({ url }))
const list = [a, b, c, d, e]
const mods = (s = '') => ({ metaKey: s.includes('m'), ctrlKey: s.includes('c'), shiftKey: s.includes('s') })

describe('clickSelection', () => {
  it.each([
    ['plain click', [a], 0, c, '', [c], 2],
    ['shift range forwards', [b], 1, d, 's', [b, c, d], 1],
    ['shift range backwards', [d], 3, a, 's', [a, b, c, d], 3],
    ['shift without anchor acts as a click', [], -1, c, 's', [c], 2],
    ['shift without anchor honours cmd', [a], -1, c, 'sm', [a, c], 2],
    ['cmd appends', [a], 0, c, 'm', [a, c], 2],
    ['ctrl removes', [a, c], 2, a, 'c', [c], 0],
    ['cmd on the only selected empties', [b], 1, b, 'm', [], 1],
  ])('%s', (_, selected, anchor, image, m, want, wantAnchor) => {
    const r = clickSelection(list, selected, anchor, image, mods(m))
    expect(r.selected).toEqual(want)
    expect(r.anchor).toBe(wantAnchor)
    expect(r.selected).not.toBe(selected)
  })
})

describe('stepTarget and jumpTarget', () => {
  it.each([
    [list, c, 'next', 3],
    [list, c, 'prev', 1],
    [list, e, 'next', 4],
    [list, a, 'prev', 0],
    [list, null, 'prev', 0],
    [[a, b], e, 'next', 0], // the last selected frame is filtered out
    [[], a, 'next', -1],
  ])('step from %#', (filtered, last, dir, want) => expect(stepTarget(filtered, last, dir)).toBe(want))

  it('takes many steps at once as that many single steps', () => {
    const single = (last, dir, n) => {
      let at = last
      for (let k = 0; k < n; k++) at = list[stepTarget(list, at, dir)]
      return list.indexOf(at)
    }
    for (const last of [null, a, c, e]) {
      for (const n of [1, 2, 3, 7]) {
        expect(stepsTarget(list, last, n)).toBe(single(last, 'next', n))
        expect(stepsTarget(list, last, -n)).toBe(single(last, 'prev', n))
      }
    }
    expect([stepsTarget([], a, 3), stepsTarget([a, b], e, 1), stepsTarget([a, b], e, 5)]).toEqual([-1, 0, 1])
  })

  it('jumps to either end', () => {
    expect([jumpTarget(list, 'start'), jumpTarget(list, 'end'), jumpTarget([], 'end')]).toEqual([0, 4, -1])
  })
})

describe('advanceTarget', () => {
  it.each([
    ['the marked frame still shown', list, c, 2, 3],
    ['the last frame stays', list, e, 4, 4],
    ['the marked frame filtered out', [a, b, d, e], c, 2, 2],
    ['the marked last frame filtered out', [a, b, c, d], e, 4, 3],
    ['nothing was selected', list, null, -1, 0],
    ['the list emptied', [], a, 0, -1],
  ])('%s', (_, filtered, anchor, p, want) => expect(advanceTarget(filtered, anchor, p)).toBe(want))
})
