// SPDX-License-Identifier: GPL-3.0-or-later
import { describe, expect, it, vi } from 'vitest'
import { createFolderNavigation } from './folderNavigation.js'
import { emptyHistory } from './history.js'

// Records what happens, in order; the date choice answers from a table.
function setup(answers = {}) {
  const events = []
  const history = emptyHistory()
  const nav = createFolderNavigation({
    history,
    chooseDate: vi.fn(async (folder) => {
      events.push(['choose', folder])
      return folder in answers ? answers[folder] : { group: null }
    }),
    resetFilters: () => events.push(['reset']),
    loadFolder: async (folder, group) => events.push(['load', folder, group]),
  })
  return { nav, history, events }
}

describe('folder navigation', () => {
  it('asks for the date, resets the filters, records the visit, then lists', async () => {
    const day = { Date: '2024-05-01', Count: 1, Files: [] }
    const { nav, history, events } = setup({ '/A': { group: day } })
    await nav.visit('/A')
    expect(events).toEqual([['choose', '/A'], ['reset'], ['load', '/A', day]])
    expect(history).toEqual({ folderHistory: ['/A'], historyIndex: 0 })
  })

  it('goes back and forward, asking again and listing anew each time', async () => {
    const { nav, history, events } = setup()
    for (const f of ['/A', '/B', '/C']) await nav.visit(f)
    events.length = 0
    await nav.goBack()
    await nav.goBack()
    expect(await nav.goBack()).toBe(false) // at the first entry
    expect(history.historyIndex).toBe(0)
    await nav.goForward()
    expect(events).toEqual([
      ['choose', '/B'], ['reset'], ['load', '/B', null],
      ['choose', '/A'], ['reset'], ['load', '/A', null],
      ['choose', '/B'], ['reset'], ['load', '/B', null],
    ])
    await nav.goBack()
    await nav.visit('/D')
    expect(history).toEqual({ folderHistory: ['/A', '/D'], historyIndex: 1 })
    expect(await nav.goForward()).toBe(false)
  })

  it('a cancelled or failed date choice changes nothing', async () => {
    const answers = {}
    const { nav, history, events } = setup(answers)
    await nav.visit('/A')
    await nav.visit('/B')
    answers['/C'] = null
    expect(await nav.visit('/C')).toBe(false)
    answers['/A'] = null
    events.length = 0
    // Back to /A is cancelled: still on /B, with both buttons as they were.
    expect(await nav.goBack()).toBe(false)
    expect(history).toEqual({ folderHistory: ['/A', '/B'], historyIndex: 1 })
    expect(events).toEqual([['choose', '/A']])
  })

  it('a move superseded while its date was being chosen does nothing', async () => {
    let release
    const history = emptyHistory()
    const loads = []
    const nav = createFolderNavigation({
      history,
      chooseDate: (folder) => (folder === '/A' ? new Promise((r) => (release = r)) : Promise.resolve({ group: null })),
      resetFilters: () => {},
      loadFolder: async (folder) => loads.push(folder),
    })
    await nav.visit('/X')
    await nav.visit('/Y')
    Object.assign(history, { folderHistory: ['/A', '/X', '/Y'], historyIndex: 1 })
    const back = nav.goBack()
    await nav.goForward() // lands on /Y while the way back still waits
    release({ group: null })
    expect(await back).toBe(false)
    expect(history.historyIndex).toBe(2)
    expect(loads).toEqual(['/X', '/Y', '/Y'])
  })
})
