// SPDX-License-Identifier: GPL-3.0-or-later
// The backend's errors are technical English ("open /a/b.jpg: no such file
// or directory"). What the user reads is a Russian sentence about the cause;
// the technical text goes to the console, where the log keeps it.

// The system texts the backend passes on (lower-case strerror), by cause.
const CAUSES = [
  ['no-space', ['no space left on device', 'disk quota exceeded', 'file too large']],
  ['read-only', ['read-only file system']],
  ['no-permission', ['permission denied', 'operation not permitted']],
  ['gone', ['no such file or directory', 'not a directory']],
  ['exists', ['file exists', 'is a directory']],
]

export function errorText(err) {
  if (err === null || err === undefined) return ''
  if (typeof err === 'string') return err
  if (typeof err.message === 'string') return err.message
  return String(err)
}

// The cause named in the error's text, or 'other'.
export function errorCause(err) {
  const text = errorText(err).toLowerCase()
  for (const [cause, phrases] of CAUSES) {
    if (phrases.some((p) => text.includes(p))) return cause
  }
  return 'other'
}

// For a vanished path, whether it was a file or a folder: the operation that
// failed tells ("open"/"read" of a photograph vs "stat"/"mkdir" of a folder,
// or a listing).
function goneWhat(action, text) {
  if (action !== 'export' && action !== 'reveal-file') return 'folder'
  if (action === 'reveal-file') return 'file'
  // An export reads photographs and writes into its destination folder.
  return /(^|: )(open|read) \//.test(text) && !/\.brivanto-|\.tmp/.test(text) ? 'file' : 'folder'
}

const WHAT_FAILED = {
  export: 'Не удалось экспортировать фотографии.',
  'reveal-file': 'Не удалось показать файл в папке.',
  'reveal-folder': 'Не удалось показать папку.',
  'read-folder': 'Не удалось прочитать папку.',
  'choose-folder': 'Не удалось открыть папку.',
  'create-folder': 'Не удалось создать папку.',
  'choose-answer': 'Не удалось выбрать папку.',
}

const CAUSE_SENTENCES = {
  'no-space': 'На диске не хватает места.',
  'read-only': 'Диск доступен только для чтения.',
  'no-permission': 'Нет прав доступа к папке или файлу.',
  'gone-file': 'Файл не найден: его переместили или удалили.',
  'gone-folder': 'Папка не найдена: её переместили, удалили или отключили диск.',
  exists: 'Папка или файл с таким именем уже есть.',
  other: 'Подробности записаны в журнал.',
}

// The sentence the user reads when `action` failed with `err`. Texts the
// backend already writes for the user (in Russian) are kept, with a capital
// first letter and a full stop.
export function userErrorMessage(action, err) {
  const text = errorText(err)
  const head = WHAT_FAILED[action] ?? 'Не удалось выполнить действие.'
  if (/[а-яё]/i.test(text)) {
    const sentence = text.charAt(0).toUpperCase() + text.slice(1)
    return `${head} ${/[.!?]$/.test(sentence) ? sentence : `${sentence}.`}`
  }
  let cause = errorCause(text)
  if (cause === 'gone') cause = `gone-${goneWhat(action, text)}`
  return `${head} ${CAUSE_SENTENCES[cause]}`
}
