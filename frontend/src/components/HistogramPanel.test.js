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

describe('HistogramPanel on a RAW frame', () => {
  const picture = record('jpeg', [['r', [0, 1, 1, 8]], ['y', [0, 1, 1, 8]]], 0, 0.4)
  const calmPicture = record('jpeg', [['r', [1, 2, 3, 0]], ['y', [1, 2, 3, 0]]], 0.02, 0)
  const sensor = (high) => record('raw', [['r', [0, 3, 1, 0]], ['g1', [0, 3, 1, 0]], ['g2', [0, 3, 1, 0]], ['b', [0, 3, 1, 0]]], 0, high)
  const ONLY_JPEG = 'Пересвет только в JPEG: в RAW данные целы'

  it.each([
    // what, props, label on screen, data-source, high share, the line under it
    ['the picture chosen', { histogram: picture, rawHistogram: sensor(0), source: 'jpeg' }, 'JPEG', 'jpeg', '40,0 % ▲', ONLY_JPEG],
    ['the RAW data chosen', { histogram: picture, rawHistogram: sensor(0), source: 'raw' }, 'RAW', 'raw', '0,0 % ▲', ONLY_JPEG],
    ['both clip', { histogram: picture, rawHistogram: sensor(0.05), source: 'raw' }, 'RAW', 'raw', '5,0 % ▲', 'Пересвет и в JPEG, и в RAW'],
    ['nothing clips', { histogram: calmPicture, rawHistogram: sensor(0), source: 'raw' }, 'RAW', 'raw', '0,0 % ▲', null],
    ['the RAW data still counted', { histogram: picture, rawHistogram: null, source: 'raw' }, 'RAW', '', null, null],
    ['the RAW data unreadable', { histogram: picture, rawHistogram: null, rawFailed: true, source: 'raw' }, 'JPEG', 'jpeg', '40,0 % ▲', null],
  ])('%s', (_, props, label, source, high, line) => {
    const w = mount(HistogramPanel, { props: { rawFrame: true, ...props } })
    expect(w.find('.histogram-panel__source').text()).toBe(label)
    expect(w.findAll('[aria-pressed="true"]').map((b) => b.text())).toEqual([label])
    expect(w.attributes('data-source')).toBe(source)
    if (high) expect(w.find('.histogram-panel__high').text()).toBe(high)
    else expect(w.text()).toContain('считаю')
    const note = w.find('.histogram-panel__note')
    expect(note.exists() ? note.text() : null).toBe(line)
    expect(w.find('.histogram-panel__option--raw').attributes('disabled') !== undefined).toBe(!!props.rawFailed)
  })

  it('names the sensor’s channels while the RAW data is shown', async () => {
    const w = mount(HistogramPanel, { props: { rawFrame: true, histogram: picture, rawHistogram: sensor(0), source: 'raw' } })
    expect(w.findAll('.histogram-panel__channels span').map((c) => c.text())).toEqual(['R', 'G1', 'G2', 'B'])
    await w.setProps({ source: 'jpeg' })
    expect(w.find('.histogram-panel__channels').exists()).toBe(false)
  })

  it('reports a press on the switch', async () => {
    const w = mount(HistogramPanel, { props: { rawFrame: true, histogram: picture, rawHistogram: sensor(0) } })
    await w.find('.histogram-panel__option--raw').trigger('click')
    await w.find('.histogram-panel__option--jpeg').trigger('click')
    expect(w.emitted('update:source')).toEqual([['raw'], ['jpeg']])
  })

  it('offers no switch and no line for a frame without RAW data', () => {
    const w = mount(HistogramPanel, { props: { histogram: picture, rawHistogram: sensor(0), source: 'raw' } })
    expect(w.find('.histogram-panel__switch').exists()).toBe(false)
    expect(w.find('.histogram-panel__source').text()).toBe('JPEG')
    expect(w.find('.histogram-panel__note').exists()).toBe(false)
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
