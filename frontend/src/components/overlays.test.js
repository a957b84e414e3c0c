// SPDX-License-Identifier: GPL-3.0-or-later
import { afterEach, describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import CaptureDateDialog from './CaptureDateDialog.vue'
import ProgressOverlay from './ProgressOverlay.vue'
import SubfolderDialog from './SubfolderDialog.vue'

let wrapper
afterEach(() => {
  wrapper?.unmount()
  wrapper = null
  document.body.innerHTML = ''
})
const $ = (sel) => document.querySelector(sel)
const $$ = (sel) => [...document.querySelectorAll(sel)]
const tick = () => wrapper.vm.$nextTick()

function isoDay(offset) {
  const d = new Date()
  d.setDate(d.getDate() + offset)
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`
}

describe('CaptureDateDialog', () => {
  it('lists all dates with the sum, then each day by its label; marks and reports', async () => {
    const groups = [
      { Date: isoDay(0), Count: 2, Files: [] },
      { Date: isoDay(-1), Count: 1, Files: [] },
      { Date: '2024-05-01', Count: 5, Files: [] },
      { Date: '', Count: 1, Files: [] },
    ]
    wrapper = mount(CaptureDateDialog, { props: { visible: true, groups, highlightedDate: null }, attachTo: document.body })
    expect($('.date-modal').getAttribute('aria-label')).toBe('Выбор даты съёмки')
    const rows = $$('.date-modal__option').map((o) => [...o.children].map((c) => c.textContent))
    expect(rows).toEqual([
      ['Все даты', '9'],
      ['Сегодня', '2'],
      ['Вчера', '1'],
      ['среда, 1 мая 2024 г.', '5'],
      ['Без даты', '1'],
    ])
    expect($$('.date-modal__option.active').map((o) => o.firstChild.textContent)).toEqual(['Все даты'])
    await wrapper.setProps({ highlightedDate: '' })
    expect($$('.date-modal__option.active').map((o) => o.firstChild.textContent)).toEqual(['Без даты'])

    $$('.date-modal__option')[3].click()
    $('.date-modal__button.primary').click()
    $('.date-modal__button.secondary').click()
    $('.date-modal__close').click()
    $('.export-overlay').dispatchEvent(new MouseEvent('mousedown', { bubbles: true }))
    $('.date-modal__hint').dispatchEvent(new MouseEvent('mousedown', { bubbles: true })) // inside the card: nothing
    // The highlighted day has the focus, so that the keys reach the dialog.
    expect($('.date-modal').contains(document.activeElement)).toBe(true)
    $('.date-modal').dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))
    expect(wrapper.emitted('highlight')).toEqual([['2024-05-01']])
    expect(wrapper.emitted('confirm')).toHaveLength(1)
    expect(wrapper.emitted('cancel')).toHaveLength(4)
  })
})

describe('CaptureDateDialog by keyboard', () => {
  const groups = [
    { Date: '2024-05-01', Count: 5, Files: [] },
    { Date: '2024-05-02', Count: 3, Files: [] },
  ]
  const key = (k) => document.activeElement.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true }))

  it('moves the highlight with the arrows, loads with Enter or a double click, and gives the focus back', async () => {
    const opener = document.createElement('button')
    document.body.append(opener)
    opener.focus()
    wrapper = mount(CaptureDateDialog, { props: { visible: false, groups, highlightedDate: null }, attachTo: document.body })
    await wrapper.setProps({ visible: true })
    await tick()
    expect(document.activeElement).toBe($('.date-modal__option.active'))
    // The parent follows each highlight; the focus follows it to the day.
    key('ArrowDown')
    expect(wrapper.emitted('highlight')).toEqual([['2024-05-01']])
    await wrapper.setProps({ highlightedDate: '2024-05-01' })
    await tick()
    expect(document.activeElement).toBe($$('.date-modal__option')[1])
    key('ArrowDown')
    await wrapper.setProps({ highlightedDate: '2024-05-02' })
    key('ArrowDown') // the last day stays
    key('Home')
    expect(wrapper.emitted('highlight').map((e) => e[0])).toEqual(['2024-05-01', '2024-05-02', '2024-05-02', null])
    // Keys on the way to the page stop at the dialog.
    key('Enter')
    expect(wrapper.emitted('confirm')).toHaveLength(1)
    // Enter on another button presses that button instead.
    $('.date-modal__button.secondary').focus()
    key('Enter')
    expect(wrapper.emitted('confirm')).toHaveLength(1)

    $$('.date-modal__option')[2].dispatchEvent(new MouseEvent('dblclick', { bubbles: true }))
    expect(wrapper.emitted('highlight').at(-1)).toEqual(['2024-05-02'])
    expect(wrapper.emitted('confirm')).toHaveLength(2)

    await wrapper.setProps({ visible: false })
    expect(document.activeElement).toBe(opener)
  })
})

describe('SubfolderDialog', () => {
  it('submits a valid name with Enter and keeps the primary button off for an invalid one', async () => {
    wrapper = mount(SubfolderDialog, { props: { visible: true, modelValue: 'отбор' }, attachTo: document.body })
    await tick()
    await tick()
    const input = $('.export-subfolder-modal__input')
    expect(document.activeElement).toBe(input)
    expect(input.value).toBe('отбор')
    expect($('.export-subfolder-modal__hint').textContent).toContain('Будет создана подпапка с именем "отбор",')
    input.value = 'best'
    input.dispatchEvent(new Event('input'))
    expect(wrapper.emitted('update:modelValue')).toEqual([['best']])

    $('form').dispatchEvent(new Event('submit', { cancelable: true }))
    expect(wrapper.emitted('confirm')).toHaveLength(1)
    for (const bad of ['  ', '..', 'a/b']) {
      await wrapper.setProps({ modelValue: bad })
      expect($('.date-modal__button.primary').disabled).toBe(true)
      $('form').dispatchEvent(new Event('submit', { cancelable: true }))
    }
    expect(wrapper.emitted('confirm')).toHaveLength(1)
    $('.date-modal__button.secondary').click()
    $('.export-overlay').dispatchEvent(new MouseEvent('mousedown', { bubbles: true }))
    input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))
    expect(wrapper.emitted('cancel')).toHaveLength(3)
  })
})

describe('ProgressOverlay', () => {
  it('draws title, file, fill and count, turning green when done; the scan form has no bar', async () => {
    wrapper = mount(ProgressOverlay, {
      props: { title: 'Экспорт…', file: 'b.jpg', percent: 67, current: 2, total: 3 },
      attachTo: document.body,
    })
    expect($('.export-modal__title').textContent).toBe('Экспорт…')
    expect($('.export-modal__file').textContent).toBe('b.jpg')
    expect($('.export-modal__fill').style.width).toBe('67%')
    expect($('.export-modal__count').textContent).toBe('2 / 3')
    await wrapper.setProps({ done: true, title: 'Экспорт завершён' })
    expect($('.export-modal__fill').classList.contains('done')).toBe(true)
    await wrapper.setProps({ showBar: false })
    expect($('.export-modal__track')).toBeNull()
    expect($('.export-modal__count')).toBeNull()
  })
})
