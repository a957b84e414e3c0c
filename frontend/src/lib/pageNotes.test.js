// SPDX-License-Identifier: GPL-3.0-or-later
import { describe, expect, it } from 'vitest'
import { exportHiddenNote, hiddenMarkNotice, hiddenSelectionNote, viewerMessage } from './pageNotes.js'

describe('viewerMessage', () => {
  const base = { hasOpenFolder: true, loading: false, listError: '', total: 10, shown: 10 }
  it.each([
    ['no folder yet: the start screen', { hasOpenFolder: false, total: 0, shown: 0 }, null],
    ['while the folder is read', { loading: true, total: 0, shown: 0 }, null],
    ['a failed listing', { listError: 'Не удалось прочитать папку.', total: 0, shown: 0 }, 'Не удалось прочитать папку.'],
    ['an empty folder', { total: 0, shown: 0 }, 'В этой папке нет фотографий'],
    ['every frame filtered out', { shown: 0 }, 'Ни один кадр не подходит под фильтры'],
    ['frames to pick from', {}, null],
  ])('%s', (_, state, want) => {
    const got = viewerMessage({ ...base, ...state })
    expect(got ? got.title : null).toBe(want)
  })
})

describe('hidden selected frames', () => {
  it.each([
    [0, null, ''],
    [1, 'Выбрано ещё 1 кадр, скрытый фильтром: они тоже получают оценки и метки и будут экспортированы.', 'Из них скрыто фильтром: 1 кадр'],
    [3, 'Выбрано ещё 3 кадра, скрытых фильтром: они тоже получают оценки и метки и будут экспортированы.', 'Из них скрыто фильтром: 3 кадра'],
    [11, 'Выбрано ещё 11 кадров, скрытых фильтром: они тоже получают оценки и метки и будут экспортированы.', 'Из них скрыто фильтром: 11 кадров'],
    [21, 'Выбрано ещё 21 кадр, скрытый фильтром: они тоже получают оценки и метки и будут экспортированы.', 'Из них скрыто фильтром: 21 кадр'],
  ])('%i hidden', (n, full, exportLine) => {
    const note = hiddenSelectionNote(n)
    expect(note ? note.full : null).toBe(full)
    if (note) expect(note.short).toBe(`+${n} скрыто`)
    expect(exportHiddenNote(n)).toBe(exportLine)
  })

  it.each([
    ['rating', 3, 2, 'Рейтинг 3★ поставлен: 2 кадра, скрытых фильтром'],
    ['rating', 0, 1, 'Рейтинг снят: 1 кадр, скрытый фильтром'],
    ['reject', undefined, 5, 'Отметка «отклонён» изменена: 5 кадров, скрытых фильтром'],
    ['label', 'Red', 2, 'Метка «красная» изменена: 2 кадра, скрытых фильтром'],
    ['label', 'Purple', 1, 'Метка «фиолетовая» изменена: 1 кадр, скрытый фильтром'],
    ['clear-label', undefined, 4, 'Метка снята: 4 кадра, скрытых фильтром'],
    ['zoom-in', undefined, 4, null],
  ])('a mark key, %s %s, on %i hidden frames', (action, arg, n, want) => {
    expect(hiddenMarkNotice(action, arg, n)).toBe(want)
  })
})
