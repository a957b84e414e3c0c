// SPDX-License-Identifier: GPL-3.0-or-later
import { describe, expect, it } from 'vitest'
import { errorCause, userErrorMessage } from './userErrors.js'

const EXPORT = 'Не удалось экспортировать фотографии.'

describe('userErrorMessage', () => {
  it.each([
    // Export: each common cause, as the backend words it.
    ['export', 'failed to copy a.jpg: write /media/card/.a.jpg.41-0.tmp: no space left on device', `${EXPORT} На диске не хватает места.`],
    ['export', 'failed to copy a.jpg: write /home/u/.a.jpg.41-0.tmp: disk quota exceeded', `${EXPORT} На диске не хватает места.`],
    ['export', 'failed to copy a.jpg: open /out/.a.jpg.41-0.tmp: permission denied', `${EXPORT} Нет прав доступа к папке или файлу.`],
    ['export', 'failed to copy a.jpg: open /media/ro/.a.jpg.41-0.tmp: read-only file system', `${EXPORT} Диск доступен только для чтения.`],
    // Gone: the photograph (read side) or the destination (write side).
    ['export', 'failed to copy a.jpg: open /photos/a.jpg: no such file or directory', `${EXPORT} Файл не найден: его переместили или удалили.`],
    ['export', 'failed to copy sidecar a.xmp: read /photos/a.xmp: no such file or directory', `${EXPORT} Файл не найден: его переместили или удалили.`],
    ['export', 'failed to copy a.jpg: open /out/.a.jpg.41-0.tmp: no such file or directory', `${EXPORT} Папка не найдена: её переместили, удалили или отключили диск.`],
    ['export', 'failed to validate export destination: stat /out: no such file or directory', `${EXPORT} Папка не найдена: её переместили, удалили или отключили диск.`],
    // A folder in the way of a file being written.
    ['export', 'failed to copy a.jpg: rename /out/a.jpg: is a directory', `${EXPORT} Папка или файл с таким именем уже есть.`],
    // Unknown causes say where the details are, not the details.
    ['export', 'failed to copy a.jpg: close /out/.a.jpg.41-0.tmp: input/output error', `${EXPORT} Подробности записаны в журнал.`],
    ['export', '', `${EXPORT} Подробности записаны в журнал.`],
    // The backend's own Russian refusal is kept, as a sentence.
    [
      'export',
      'нельзя экспортировать фотографии в исходную папку: это может перезаписать оригиналы',
      `${EXPORT} Нельзя экспортировать фотографии в исходную папку: это может перезаписать оригиналы.`,
    ],
    // Reveal and folder reading.
    ['reveal-file', 'stat "/photos/a.jpg": no such file or directory', 'Не удалось показать файл в папке. Файл не найден: его переместили или удалили.'],
    ['reveal-folder', 'stat "/photos": no such file or directory', 'Не удалось показать папку. Папка не найдена: её переместили, удалили или отключили диск.'],
    ['read-folder', 'open /photos: no such file or directory', 'Не удалось прочитать папку. Папка не найдена: её переместили, удалили или отключили диск.'],
    ['read-folder', 'open /root/x: permission denied', 'Не удалось прочитать папку. Нет прав доступа к папке или файлу.'],
    ['choose-folder', 'open /nowhere: no such file or directory', 'Не удалось открыть папку. Папка не найдена: её переместили, удалили или отключили диск.'],
    ['choose-folder', 'mkdir /mnt/cd/new: read-only file system', 'Не удалось открыть папку. Диск доступен только для чтения.'],
  ])('%s: %s', (action, text, want) => {
    expect(userErrorMessage(action, new Error(text))).toBe(want)
  })

  it('takes the rejection of a call, a plain string or nothing', () => {
    expect(userErrorMessage('read-folder', 'open /x: permission denied')).toBe(
      'Не удалось прочитать папку. Нет прав доступа к папке или файлу.',
    )
    expect(userErrorMessage('read-folder', undefined)).toBe('Не удалось прочитать папку. Подробности записаны в журнал.')
    expect(userErrorMessage('read-folder', { message: 'Operation not permitted' })).toBe(
      'Не удалось прочитать папку. Нет прав доступа к папке или файлу.',
    )
  })
})

describe('errorCause', () => {
  it.each([
    ['no space left on device', 'no-space'],
    ['Read-only file system', 'read-only'],
    ['operation not permitted', 'no-permission'],
    ['stat /a: not a directory', 'gone'],
    ['connection refused', 'other'],
  ])('%s -> %s', (text, want) => expect(errorCause(text)).toBe(want))
})
