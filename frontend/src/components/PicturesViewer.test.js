// SPDX-License-Identifier: GPL-3.0-or-later
import { afterEach, describe, expect, it, vi } from 'vitest'
import { mount } from '@vue/test-utils'
import PicturesViewer from './PicturesViewer.vue'

const frame = (url) => ({ url, name: url, rating: 0, label: '', hasCompanion: false })
const md = { CameraMake: 'Nikon', CameraModel: 'Z 6', LensMake: '', LensModel: '', FocalLength: 0, Aperture: '', Shutter: '', ISO: 0, ExposureBias: '', Width: 0, Height: 0, CapturedAt: '' }

let wrapper
afterEach(() => {
  wrapper?.unmount()
  vi.restoreAllMocks()
})

function viewer(props) {
  wrapper = mount(PicturesViewer, { props: { hasOpenFolder: true, ...props }, attachTo: document.body })
  return wrapper
}

function wheel(img, deltaY) {
  const event = new WheelEvent('wheel', { deltaY, bubbles: true, cancelable: true })
  img.element.dispatchEvent(event)
  return event.defaultPrevented
}

describe('PicturesViewer', () => {
  it.each([
    // zoom, delta, emitted, page scroll stopped
    [1, -100, 'in', true],
    [8, -100, null, true],
    [1, 100, null, true],
    [2, 100, 'out', true],
    [2, 0, null, false],
  ])('wheel at zoom %f with delta %i', (zoom, deltaY, want, prevented) => {
    viewer({ images: [frame('/a.jpg')], zoom })
    expect(wheel(wrapper.find('img.image'), deltaY)).toBe(prevented)
    expect(wrapper.emitted('wheel-zoom')?.[0]?.[0] ?? null).toBe(want)
  })

  it('zooms only the first frame of a grid, and both of a pair', async () => {
    viewer({ images: [frame('/a.jpg'), frame('/b.jpg'), frame('/c.jpg')], metadataByImageUrl: { '/a.jpg': md } })
    const imgs = wrapper.findAll('img.image')
    expect(wheel(imgs[1], -100)).toBe(false)
    await imgs[1].trigger('dblclick')
    expect(wrapper.emitted('toggle-zoom')).toBeUndefined()
    await imgs[0].trigger('dblclick')
    expect(wrapper.emitted('toggle-zoom')).toHaveLength(1)
    // A grid shows neither metadata nor the navigation arrows.
    expect(wrapper.find('.metadata-overlay').exists()).toBe(false)
    expect(wrapper.find('.viewer-navigation').exists()).toBe(false)

    await wrapper.setProps({ images: [frame('/a.jpg'), frame('/b.jpg')], zoom: 2 })
    expect(wrapper.findAll('img.image--zoomed')).toHaveLength(2)
    expect(wrapper.find('.metadata-overlay').text()).toBe('Nikon · Z 6')
  })

  it('keeps the point under the pointer in place when the zoom changes', async () => {
    vi.spyOn(Element.prototype, 'getBoundingClientRect').mockReturnValue({ left: 0, top: 0, width: 400, height: 300, right: 400, bottom: 300, x: 0, y: 0 })
    viewer({ images: [frame('/a.jpg')], zoom: 1 })
    const img = wrapper.find('img.image')
    await img.trigger('dblclick', { clientX: 300, clientY: 150 })
    await wrapper.setProps({ zoom: 2 })
    expect(img.element.style.transform).toBe('translate(-100px, 0px) scale(2)')
    // A key step has no anchor: the offset stays as it was.
    await wrapper.setProps({ zoom: 4 })
    expect(img.element.style.transform).toBe('translate(-100px, 0px) scale(4)')
    await wrapper.setProps({ zoom: 1 })
    expect(img.element.style.transform).toBe('')
    expect(wrapper.find('.zoom-overlay').exists()).toBe(false)
  })

  it('asks for the viewer mode only for a single frame, and thumbnails for small grid cells', () => {
    viewer({ images: [frame('/p/a#1.jpg')] })
    expect(wrapper.find('img.image').attributes('src')).toBe('/local//p/a%231.jpg?mode=viewer')
    wrapper.unmount()
    viewer({ images: [frame('/a.jpg'), frame('/b.jpg')] })
    expect(wrapper.findAll('img.image').map((i) => i.attributes('src'))).toEqual(['/local//a.jpg', '/local//b.jpg'])
    wrapper.unmount()
    // No layout here: the grid has no size, so cells are 0 and previews are used.
    viewer({ images: [frame('/a.jpg'), frame('/b.jpg'), frame('/c.jpg')] })
    expect(wrapper.find('img.image').attributes('src')).toBe('/local//a.jpg')
  })

  it('shows the invitation only before a folder is open', () => {
    viewer({ images: [], hasOpenFolder: false })
    expect(wrapper.find('.no-images').exists()).toBe(true)
    wrapper.unmount()
    viewer({ images: [], hasOpenFolder: true })
    expect(wrapper.find('.no-images').exists()).toBe(false)
    expect(wrapper.find('.grid-container').exists()).toBe(false)
  })

  it('shows a placeholder for a frame the browser cannot show', async () => {
    viewer({ images: [frame('/broken.jpg')] })
    await wrapper.vm.$nextTick()
    await wrapper.find('img.image').trigger('error')
    expect(wrapper.find('img.image').exists()).toBe(false)
    expect(wrapper.find('.unreadable-frame--large').text()).toContain('Файл не читается')
    expect(wrapper.find('.viewer-loading').exists()).toBe(false)
    // Another frame gets its own chance.
    await wrapper.setProps({ images: [frame('/c.jpg')] })
    await wrapper.vm.$nextTick()
    expect(wrapper.find('img.image').exists()).toBe(true)
    expect(wrapper.find('.unreadable-frame').exists()).toBe(false)
  })

  it('shows the badges in grid cells and selects a clicked cell alone', async () => {
    const marked = { ...frame('/b.jpg'), rating: 3, label: 'Blue' }
    const rejected = { ...frame('/c.jpg'), rating: -1 }
    viewer({ images: [frame('/a.jpg'), marked, rejected] })
    const cells = wrapper.findAll('.image-item')
    expect(cells[1].findAll('.thumbnail-rating span')).toHaveLength(3)
    expect(cells[1].find('.thumbnail-label--blue').exists()).toBe(true)
    expect(cells[2].find('.thumbnail-rejected').exists()).toBe(true)
    expect(cells[0].find('.thumbnail-rating').exists()).toBe(false)
    await cells[1].trigger('click')
    expect(wrapper.emitted('select-only')).toEqual([[marked]])
    // A pair is no grid: a click there selects nothing.
    await wrapper.setProps({ images: [frame('/a.jpg'), marked] })
    await wrapper.findAll('.image-item')[0].trigger('click')
    expect(wrapper.emitted('select-only')).toHaveLength(1)
    expect(wrapper.find('.thumbnail-rating').exists()).toBe(false)
  })

  it.each([
    [{ title: 'В этой папке нет фотографий', hint: 'Откройте другую папку или вернитесь назад.' }, 'В этой папке нет фотографий'],
    [null, null],
  ])('with no frames shown tells why: %o', (message, want) => {
    viewer({ images: [], message })
    expect(wrapper.find('.viewer-message__title').exists() ? wrapper.find('.viewer-message__title').text() : null).toBe(want)
    expect(wrapper.find('.no-images').exists()).toBe(false)
  })
})
