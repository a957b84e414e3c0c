// SPDX-License-Identifier: GPL-3.0-or-later
import { describe, expect, it, vi } from 'vitest'
import { defaultSettings, readSettings } from './settings.js'

describe('readSettings', () => {
  it('asks for all the settings at once', async () => {
    const pending = []
    const call = vi.fn((method) => new Promise((resolve) => pending.push([method, resolve])))
    const result = readSettings(call)
    // Every request is out before any answer arrives.
    expect(pending.map(([m]) => m)).toEqual([
      'GetCopyXMP',
      'GetShowAfterExport',
      'GetAutoAdvanceAfterImageChange',
      'GetKeepZoomBetweenFrames',
      'GetShowHistogram',
      'GetShowRawHistogram',
      'GetShowFrameScores',
      'GetBurstGapMs',
    ])
    pending[2][1](true)
    pending[7][1](2500)
    pending[4][1](true)
    pending[0][1](false)
    pending[6][1](true)
    pending[3][1](false)
    pending[5][1](true)
    pending[1][1](true)
    await expect(result).resolves.toEqual({
      copyXMP: false,
      showAfterExport: true,
      autoAdvanceAfterImageChange: true,
      keepZoomBetweenFrames: false,
      showHistogram: true,
      showRawHistogram: true,
      showFrameScores: true,
      burstGapMs: 2500,
    })
  })

  it('rejects when any one fails', async () => {
    const call = async (m) => {
      if (m === 'GetShowAfterExport') throw new Error('boom')
      return true
    }
    await expect(readSettings(call)).rejects.toThrow('boom')
    expect(defaultSettings).toEqual({
      copyXMP: true,
      showAfterExport: false,
      autoAdvanceAfterImageChange: false,
      keepZoomBetweenFrames: true,
      showHistogram: false,
      showRawHistogram: false,
      showFrameScores: false,
      burstGapMs: 1000,
    })
  })
})
