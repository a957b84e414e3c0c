// SPDX-License-Identifier: GPL-3.0-or-later
import { afterEach, describe, expect, it, vi } from 'vitest'
import { mount } from '@vue/test-utils'
import Breadcrumb from './Breadcrumb.vue'

let wrapper
afterEach(() => {
  wrapper?.unmount()
  wrapper = null
  document.body.innerHTML = ''
})
const mountCrumb = (props) => {
  wrapper = mount(Breadcrumb, { props, attachTo: document.body })
  return wrapper
}
const segs = (w) => w.findAll('.bc__seg').map((s) => s.text())

describe('Breadcrumb', () => {
  it('folds a long path into the overflow menu and jumps from it', async () => {
    const w = mountCrumb({ path: '/Users/me/Pictures/2024/May', fileCount: 21, fileCountLabel: '21 кадр' })
    expect(w.find('.bc').attributes('title')).toBe('/Users/me/Pictures/2024/May')
    expect(segs(w)).toEqual(['2024', 'May'])
    expect(w.findAll('.bc__arrow').map((a) => a.text())).toEqual(['›', '›'])
    expect(w.find('.bc__count').text()).toBe('21 кадр')
    await w.find('.bc__overflow-btn').trigger('click')
    expect(w.findAll('.bc__overflow-item').map((i) => i.text())).toEqual(['Users', 'me', 'Pictures'])
    await w.findAll('.bc__overflow-item')[1].trigger('click')
    expect(w.emitted('navigate')).toEqual([['/Users/me']])
    expect(w.find('.bc__overflow-menu').exists()).toBe(false)
    // A shown segment jumps too; the open folder itself does not.
    await w.findAll('.bc__seg')[0].trigger('click')
    await w.findAll('.bc__seg')[1].trigger('click')
    expect(w.emitted('navigate')).toEqual([['/Users/me'], ['/Users/me/Pictures/2024']])
    expect(w.find('.bc__seg--current').text()).toBe('May')
  })

  it('shows a folder named in Windows-1251 readably and navigates by its bytes', async () => {
    // "Фото" in Windows-1251, as the backend sends bytes that are not UTF-8.
    const foto = [0xd4, 0xee, 0xf2, 0xee].map((b) => String.fromCodePoint(0xef00 + b)).join('')
    const w = mountCrumb({ path: `/home/${foto}/2020`, fileCount: 1, fileCountLabel: '1 кадр' })
    expect(segs(w)).toEqual(['Фото', '2020'])
    expect(w.find('.bc').attributes('title')).toBe('/home/Фото/2020')
    await w.findAll('.bc__seg')[0].trigger('click')
    expect(w.emitted('navigate')).toEqual([[`/home/${foto}`]])
  })

  it.each([
    ['/Users/me', [], ['Users', 'me'], false],
    ['/Volumes/CARD/DCIM', ['CARD'], ['CARD', 'DCIM'], true],
    ['/run/media/ann/EOS_DIGITAL/DCIM', ['EOS_DIGITAL'], ['EOS_DIGITAL', 'DCIM'], true],
    ['/', [], [], false],
  ])('%s: badge %o, segments %o, overflow %s', (path, badge, shown, overflow) => {
    const w = mountCrumb({ path, fileCount: 3, fileCountLabel: '3 кадра' })
    expect(w.findAll('.bc__badge').map((b) => b.text())).toEqual(badge)
    if (badge.length) expect(w.find('.bc__badge').attributes('title')).toBe(`Внешний носитель: ${badge[0]}`)
    expect(segs(w)).toEqual(shown)
    expect(w.find('.bc__overflow-btn').exists()).toBe(overflow)
    // The count and both actions stay, even for the root.
    expect(w.find('.bc__count').text()).toBe('3 кадра')
    expect(w.findAll('.bc__action').map((b) => b.attributes('title'))).toEqual(['Показать в папке', 'Скопировать полный путь'])
  })

  it('shows the chosen day beside the count, and nothing of either without frames', async () => {
    const w = mountCrumb({ path: '/p', fileCount: 1, fileCountLabel: '1 кадр', dateLabel: 'среда, 1 мая 2024 г.' })
    expect(w.find('.bc__count').text()).toBe('1 кадр · среда, 1 мая 2024 г.')
    await w.setProps({ fileCount: 0, fileCountLabel: '0 кадров' })
    expect(w.find('.bc__count').exists()).toBe(false)
  })

  it('without a folder offers to open one; the buttons report their intent', async () => {
    const w = mountCrumb({ path: '' })
    expect(w.find('.bc__empty').text()).toBe('Папка не выбрана')
    expect(w.findAll('.bc__action')).toHaveLength(0)
    expect(w.findAll('.bc__nav-btn').map((b) => b.attributes('disabled'))).toEqual(['', ''])
    await w.find('.bc__empty').trigger('click')
    await w.find('.folder-button').trigger('click')
    await w.setProps({ path: '/a/b', canGoBack: true, canGoForward: true })
    const [back, forward] = w.findAll('.bc__nav-btn')
    await back.trigger('click')
    await forward.trigger('click')
    await w.find('.bc__action').trigger('click')
    expect(Object.keys(w.emitted()).filter((k) => !/^(click|mousedown)$/.test(k))).toEqual(['open-folder', 'back', 'forward', 'reveal'])
    expect(w.emitted('open-folder')).toHaveLength(2)
  })

  it.each([
    ['the "…" menu', (w) => w.find('.bc__overflow-btn').trigger('click'), '.bc__overflow-menu'],
    ['the context menu', (w) => w.findAll('.bc__seg')[0].trigger('contextmenu', { clientX: 5, clientY: 5 }), '.bc-ctx'],
  ])('closes %s on Escape and gives the focus back', async (_, open, selector) => {
    const w = mountCrumb({ path: '/Users/me/Pictures/2024/May' })
    const opener = w.find(selector === '.bc-ctx' ? '.bc__seg' : '.bc__overflow-btn').element
    opener.focus()
    await open(w)
    await w.vm.$nextTick()
    await w.vm.$nextTick()
    const menu = document.querySelector(selector)
    // Its first item has the focus; the arrows move it and keep the keys from the page.
    expect(document.activeElement).toBe(menu.querySelector('button'))
    const pageKeys = vi.fn()
    window.addEventListener('keydown', pageKeys)
    document.activeElement.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowDown', bubbles: true }))
    expect(document.activeElement).toBe(menu.querySelectorAll('button')[1])
    expect(pageKeys).not.toHaveBeenCalled()
    document.activeElement.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))
    window.removeEventListener('keydown', pageKeys)
    await w.vm.$nextTick()
    expect(document.querySelector(selector)).toBeNull()
    expect(document.activeElement).toBe(opener)
    expect(pageKeys).not.toHaveBeenCalled()
  })

  it('copies a segment path from its context menu, and the whole path from the button', async () => {
    const writeText = vi.fn(async () => {})
    vi.stubGlobal('navigator', { clipboard: { writeText } })
    try {
      const w = mountCrumb({ path: '/Users/me/Pictures' })
      await w.findAll('.bc__seg')[0].trigger('contextmenu', { clientX: 40, clientY: 30 })
      const menu = document.querySelector('.bc-ctx')
      expect(menu.style.left).toBe('40px')
      expect([...menu.querySelectorAll('.bc-ctx__item')].map((i) => [i.textContent.trim(), i.disabled])).toEqual([
        ['Скопировать полный путь', false],
        ['Показать в папке', false],
      ])
      menu.querySelector('.bc-ctx__item').click()
      await w.vm.$nextTick()
      expect(document.querySelector('.bc-ctx')).toBeNull()
      expect(writeText).toHaveBeenLastCalledWith('/Users/me')

      // The current folder offers the menu too; a press outside closes it.
      await w.find('.bc__seg--current').trigger('contextmenu')
      expect(document.querySelector('.bc-ctx')).not.toBeNull()
      document.body.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }))
      await w.vm.$nextTick()
      expect(document.querySelector('.bc-ctx')).toBeNull()

      await w.findAll('.bc__action')[1].trigger('click')
      expect(writeText).toHaveBeenLastCalledWith('/Users/me/Pictures')

      // "Показать в папке" asks for the segment's folder in the file manager.
      await w.findAll('.bc__seg')[1].trigger('contextmenu', { clientX: 40, clientY: 30 })
      document.querySelectorAll('.bc-ctx__item')[1].click()
      await w.vm.$nextTick()
      expect(w.emitted('reveal-path')).toEqual([['/Users/me/Pictures']])
      expect(document.querySelector('.bc-ctx')).toBeNull()
    } finally {
      vi.unstubAllGlobals()
    }
  })
})
