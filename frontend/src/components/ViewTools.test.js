// SPDX-License-Identifier: GPL-3.0-or-later
import { afterEach, describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import ViewTools from './ViewTools.vue'

let wrapper
afterEach(() => wrapper?.unmount())

describe('ViewTools', () => {
  it.each([
    ['.view-tools__actual', 'actual-size'],
    ['.view-tools__keep', 'keep-zoom'],
    ['.view-tools__peaking', 'peaking'],
    ['.view-tools__histogram', 'histogram'],
    ['.view-tools__clipping', 'clipping'],
  ])('%s reports %s', async (selector, event) => {
    wrapper = mount(ViewTools, { props: { peaking: true } })
    await wrapper.find(selector).trigger('click')
    expect(Object.keys(wrapper.emitted())).toContain(event)
    expect(wrapper.find('.view-tools__peaking').attributes('aria-pressed')).toBe('true')
  })

  it('draws each icon in SVG and the 100 % button as text', () => {
    wrapper = mount(ViewTools)
    const shapes = wrapper.findAll('.view-tools__button svg > *')
    expect(shapes.length).toBe(11)
    // Shapes made in the HTML namespace would not be drawn at all.
    expect(shapes.every((s) => s.element.namespaceURI === 'http://www.w3.org/2000/svg')).toBe(true)
    expect(wrapper.find('.view-tools__clipping rect').attributes('stroke-width')).toBe('1.3')
    expect(wrapper.find('.view-tools__actual').text()).toBe('1:1')
    expect(wrapper.find('.view-tools__actual svg').exists()).toBe(false)
  })

  it('folds into one button with a list in a narrow window, and closes it on a press outside', async () => {
    wrapper = mount(ViewTools, { props: { compact: true, histogram: true }, attachTo: document.body })
    expect(wrapper.findAll('button')).toHaveLength(1)
    await wrapper.find('.view-tools__menu').trigger('click')
    const rows = wrapper.findAll('.view-tools__row')
    expect(rows.map((r) => r.find('kbd').text())).toEqual(['C', 'L', 'F', 'H', 'K'])
    expect(rows.map((r) => r.attributes('aria-checked'))).toEqual(['false', 'false', 'false', 'true', 'false'])
    await rows[2].trigger('click')
    expect(wrapper.emitted('peaking')).toHaveLength(1)
    document.body.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }))
    await wrapper.vm.$nextTick()
    expect(wrapper.find('.view-tools__list').exists()).toBe(false)
    // Wide again: the buttons come back.
    await wrapper.setProps({ compact: false })
    expect(wrapper.findAll('button')).toHaveLength(5)
  })
})
