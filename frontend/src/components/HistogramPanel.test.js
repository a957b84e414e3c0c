// SPDX-License-Identifier: GPL-3.0-or-later
import { describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import HistogramPanel from './HistogramPanel.vue'
import { histogramCurves } from '../lib/histogramDrawing.js'

const record = (source, channels, low, high) => ({
  source,
  bins: 4,
  channels: channels.map(([name, counts]) => ({ name, counts: Uint32Array.from(counts) })),
  clippedLow: low,
  clippedHigh: high,
})

describe('HistogramPanel', () => {
  it.each([
    ['the picture', record('jpeg', [['r', [1, 2, 3, 4]], ['y', [4, 3, 2, 1]]], 0.0125, 0.25), 'JPEG', '▼ 1,3 %', '25,0 % ▲'],
    ['the sensor data', record('raw', [['r', [0, 1, 1, 0]], ['g1', [0, 2, 2, 0]], ['g2', [0, 2, 2, 0]], ['b', [0, 1, 1, 0]]], 0, 0.0004), 'RAW', '▼ 0,0 %', '<0,1 % ▲'],
  ])('says whose histogram it shows: %s', (_, histogram, source, low, high) => {
    const w = mount(HistogramPanel, { props: { histogram } })
    expect(w.find('.histogram-panel__source').text()).toBe(source)
    expect(w.find('.histogram-panel__low').text()).toBe(low)
    expect(w.find('.histogram-panel__high').text()).toBe(high)
    expect(w.attributes('data-source')).toBe(histogram.source)
  })

  it('waits for a histogram without figures', () => {
    const w = mount(HistogramPanel, { props: { histogram: null } })
    expect(w.find('.histogram-panel__clip').exists()).toBe(false)
    expect(w.text()).toContain('считаю')
  })
})

describe('histogramCurves', () => {
  it('scales to the tallest inner bin, cutting the end spikes', () => {
    const curves = histogramCurves(record('jpeg', [['r', [900, 4, 16, 900]], ['y', [0, 1, 4, 0]]], 0, 0), 100, 50)
    const r = curves.find((c) => c.name === 'r').points
    // sqrt scale: 16 is the top (y 0), 4 half-way; the end bins are cut at the top.
    expect(r.map(([, y]) => y)).toEqual([0, 25, 0, 0])
    expect(r.map(([x]) => x)).toEqual([12.5, 37.5, 62.5, 87.5])
    const y = curves.find((c) => c.name === 'y')
    expect(y.stroke).toBeTruthy()
    expect(y.fill).toBeNull()
  })
})
