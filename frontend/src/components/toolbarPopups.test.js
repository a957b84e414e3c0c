// SPDX-License-Identifier: GPL-3.0-or-later
import { afterEach, describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import FilterButton from './FilterButton.vue'
import ShareButton from './ShareButton.vue'

let wrapper
afterEach(() => {
  wrapper?.unmount()
  wrapper = null
  document.body.innerHTML = ''
})

const mountFilter = (props = {}) => {
  wrapper = mount(FilterButton, { props, attachTo: document.body })
  return wrapper
}
const pressOutside = () => document.body.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }))

describe('FilterButton', () => {
  it('shows the summary and highlights only while a filter is active', async () => {
    const w = mountFilter()
    expect(w.find('.fb__text').text()).toBe('Фильтры')
    expect(w.find('.fb').classes()).not.toContain('fb--active')
    await w.setProps({ rejectionMode: 'exclude', minRating: 3, activeLabels: ['Red', 'Blue'] })
    expect(w.find('.fb__text').text()).toBe('Без отклонённых · ≥ 3★ · 2 цвет. меток')
    expect(w.find('.fb').classes()).toContain('fb--active')
  })

  it('reports choices without changing its own properties', async () => {
    const w = mountFilter({ rejectionMode: 'all', minRating: 3, activeLabels: ['Blue'] })
    await w.find('.fb').trigger('click')
    expect(w.find('.fp__hint').text()).toBe('≥ 3')
    expect(w.findAll('.fp__radio').map((r) => r.text())).toEqual(['Все', 'Без отклонённых', 'Отклонённые'])
    expect(w.findAll('.fp__radio--on').map((r) => r.text())).toEqual(['Все'])
    expect(w.findAll('.fp__star--on')).toHaveLength(3)

    await w.findAll('.fp__radio input')[1].setValue(true)
    await w.findAll('.fp__star')[2].trigger('click') // the current minimum: clears it
    await w.findAll('.fp__star')[4].trigger('click')
    await w.find('.fp__dot[title="Красная"]').trigger('click')
    await w.find('.fp__dot[title="Синяя"]').trigger('click')
    expect(w.emitted('update:rejectionMode')).toEqual([['exclude']])
    expect(w.emitted('update:minRating')).toEqual([[0], [5]])
    expect(w.emitted('update:activeLabels')).toEqual([[['Blue', 'Red']], [[]]])
    expect(w.find('.fp__dot[title="Синяя"]').classes()).toContain('fp__dot--on')
    expect(w.find('.fp__dot[title="Синяя"]').attributes('style')).toContain('--dot-color: #4B8FCC')
    // Choices keep the panel open.
    expect(w.find('.fp').exists()).toBe(true)
  })

  it('"Сбросить всё" is disabled while neutral and otherwise clears all three', async () => {
    const w = mountFilter()
    await w.find('.fb').trigger('click')
    expect(w.find('.fp__clear').attributes('disabled')).toBeDefined()
    expect(w.find('.fp__hint').text()).toBe('Любой')
    await w.setProps({ activeLabels: ['Green'] })
    await w.find('.fp__clear').trigger('click')
    expect(w.emitted('update:rejectionMode')).toEqual([['all']])
    expect(w.emitted('update:minRating')).toEqual([[0]])
    expect(w.emitted('update:activeLabels')).toEqual([[[]]])
    expect(w.emitted('update:blownOnly')).toEqual([[false]])
  })

  it('"С пересветами" reports its state and shows the scan while on', async () => {
    const w = mountFilter({ blownScan: { current: 3, total: 10, found: 1 }, blownShare: 0.01 })
    await w.find('.fb').trigger('click')
    // The switch that holds the blown-highlights box (the burst switch is another).
    const check = w.findAll('.fp__check').find((c) => c.find('.fp__blown').exists())
    expect(check.text()).toBe('С пересветами')
    expect(check.attributes('title')).toContain('больше 1 % точек')
    expect(w.find('.fp__blown-note').text()).toBe('')
    await w.find('.fp__blown').setValue(true)
    expect(w.emitted('update:blownOnly')).toEqual([[true]])
    await w.setProps({ blownOnly: true })
    expect(w.find('.fb__text').text()).toBe('С пересветами')
    expect(w.find('.fp__blown-note').text()).toBe('Проверено 3 из 10')
    await w.setProps({ blownScan: { current: 10, total: 10, found: 4 } })
    expect(w.find('.fp__blown-note').text()).toBe('Найдено: 4')
  })

  it('closes on a press outside, not on one inside', async () => {
    const w = mountFilter()
    await w.find('.fb').trigger('click')
    await w.find('.fp__title').trigger('mousedown')
    expect(w.find('.fp').exists()).toBe(true)
    pressOutside()
    await w.vm.$nextTick()
    expect(w.find('.fb__chevron').classes()).not.toContain('fb__chevron--open')
  })
})

describe('ShareButton', () => {
  it('exports with the two settings and closes; without a selection the command is off', async () => {
    wrapper = mount(ShareButton, { props: { selectedCount: 0, hasSelection: false }, attachTo: document.body })
    const w = wrapper
    await w.find('.sb').trigger('click')
    expect(w.find('.sp__item').attributes('disabled')).toBeDefined()
    expect(w.find('.sp__count').classes()).toContain('sp__count--off')
    await w.find('.sp__item').trigger('click')
    expect(w.emitted('export-filtered')).toBeUndefined()

    await w.setProps({ selectedCount: 3, hasSelection: true, copyXMP: false, showAfterExport: true })
    expect(w.find('.sp__count').text()).toBe('3')
    await w.find('.sp__item').trigger('click')
    expect(w.emitted('export-filtered')).toEqual([[false, true]])
    expect(w.find('.sp').exists()).toBe(false)
  })

  it('reports each switch with its new state', async () => {
    wrapper = mount(ShareButton, { props: { copyXMP: true, showAfterExport: false }, attachTo: document.body })
    const w = wrapper
    await w.find('.sb').trigger('click')
    const [copy, show] = w.findAll('.sp__option')
    expect([copy.text(), show.text()]).toEqual(['Копировать XMP-файлы', 'Показать после экспорта'])
    expect(copy.find('input').element.checked).toBe(true)
    await copy.find('input').setValue(false)
    await show.find('input').setValue(true)
    expect(w.emitted('update:copy-xmp')).toEqual([[false]])
    expect(w.emitted('update:show-after-export')).toEqual([[true]])
  })
})
