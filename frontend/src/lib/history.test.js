// SPDX-License-Identifier: GPL-3.0-or-later
import { describe, expect, it } from 'vitest'
import { canGoBack, canGoForward, emptyHistory, recordVisit } from './history.js'

describe('folder history', () => {
  it('drops the forward entries when a new folder is visited after going back', () => {
    let h = emptyHistory()
    expect([canGoBack(h), canGoForward(h)]).toEqual([false, false])
    for (const p of ['/A', '/B', '/C']) h = recordVisit(h, p)
    expect(h).toEqual({ folderHistory: ['/A', '/B', '/C'], historyIndex: 2 })
    h = { ...h, historyIndex: 0 } // back twice
    expect([canGoBack(h), canGoForward(h)]).toEqual([false, true])
    h = recordVisit(h, '/D')
    expect(h).toEqual({ folderHistory: ['/A', '/D'], historyIndex: 1 })
    expect([canGoBack(h), canGoForward(h)]).toEqual([true, false])
  })

  it('keeps repeated visits of one path and never changes the list it was given', () => {
    const before = { folderHistory: ['/A'], historyIndex: 0 }
    const after = recordVisit(before, '/A')
    expect(after).toEqual({ folderHistory: ['/A', '/A'], historyIndex: 1 })
    expect(before.folderHistory).toEqual(['/A'])
  })
})
