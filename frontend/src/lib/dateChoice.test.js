// SPDX-License-Identifier: GPL-3.0-or-later
import { describe, expect, it, vi } from 'vitest'
import { cancelDate, chooseCaptureDate, confirmDate, highlightDate, idleDateChoice } from './dateChoice.js'

const group = (Date, Count) => ({ Date, Count, Files: Array.from({ length: Count }, (_, i) => ({ Path: `/p/${Date}-${i}` })) })
const twoDays = [group('2024-05-02', 2), group('2024-05-01', 3), group('', 1)]

function deferred() {
  let resolve, reject
  const promise = new Promise((res, rej) => ((resolve = res), (reject = rej)))
  return { promise, resolve, reject }
}

describe('chooseCaptureDate', () => {
  it.each([
    ['one date', [group('2024-05-01', 4)]],
    ['an empty folder', []],
  ])('answers all dates at once for %s, without the chooser', async (_, groups) => {
    const s = idleDateChoice()
    const call = vi.fn(async () => groups)
    await expect(chooseCaptureDate(s, '/photos', call)).resolves.toEqual({ group: null })
    expect(call).toHaveBeenCalledWith('ScanDateGroups', '/photos')
    expect(s).toMatchObject({ isDateScanActive: false, isDateModalVisible: false, dateGroups: groups })
  })

  it('shows the scan overlay while scanning, then the chooser, and answers the marked day', async () => {
    const s = idleDateChoice()
    const scan = deferred()
    const answer = chooseCaptureDate(s, '/photos', () => scan.promise)
    expect(s.isDateScanActive).toBe(true)
    scan.resolve(twoDays)
    await vi.waitFor(() => expect(s.isDateModalVisible).toBe(true))
    expect(s).toMatchObject({ isDateScanActive: false, highlightedDate: null })
    highlightDate(s, '2024-05-01')
    confirmDate(s)
    await expect(answer).resolves.toEqual({ group: twoDays[1] })
    expect(s.isDateModalVisible).toBe(false)
  })

  it.each([
    ['all dates', null, { group: null }],
    ['the undated group', '', { group: twoDays[2] }],
  ])('confirming with %s marked', async (_, date, expected) => {
    const s = idleDateChoice()
    const answer = chooseCaptureDate(s, '/photos', async () => twoDays)
    await vi.waitFor(() => expect(s.isDateModalVisible).toBe(true))
    highlightDate(s, '2024-05-02')
    highlightDate(s, date)
    confirmDate(s)
    await expect(answer).resolves.toEqual(expected)
  })

  it('answers cancelled on cancel and on a failed scan (logged)', async () => {
    const s = idleDateChoice()
    const answer = chooseCaptureDate(s, '/photos', async () => twoDays)
    await vi.waitFor(() => expect(s.isDateModalVisible).toBe(true))
    cancelDate(s)
    await expect(answer).resolves.toBeNull()
    expect(s.isDateModalVisible).toBe(false)

    const log = vi.spyOn(console, 'error').mockImplementation(() => {})
    const failed = await chooseCaptureDate(s, '/gone', async () => {
      throw new Error('scan date groups: no such folder')
    })
    expect(failed).toBeNull()
    expect(s.isDateScanActive).toBe(false)
    expect(log).toHaveBeenCalledWith('Ошибка при анализе дат съёмки:', expect.any(Error))
    log.mockRestore()
  })

  it('a newer choice cancels the one still open or still scanning', async () => {
    const s = idleDateChoice()
    const first = chooseCaptureDate(s, '/a', async () => twoDays)
    await vi.waitFor(() => expect(s.isDateModalVisible).toBe(true))
    const slowScan = deferred()
    const second = chooseCaptureDate(s, '/b', () => slowScan.promise)
    await expect(first).resolves.toBeNull()
    const third = chooseCaptureDate(s, '/c', async () => [group('2024-01-01', 1)])
    await expect(third).resolves.toEqual({ group: null })
    // The second scan ends late: it answers cancelled and leaves the state alone.
    slowScan.resolve(twoDays)
    await expect(second).resolves.toBeNull()
    expect(s).toMatchObject({ isDateScanActive: false, isDateModalVisible: false, dateGroups: [group('2024-01-01', 1)] })
  })
})
