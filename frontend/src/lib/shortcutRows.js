// SPDX-License-Identifier: GPL-3.0-or-later
// The rows of the shortcut help: keys as caps ({ cap }) with plain text
// between them ({ text }), and what they do. The modifier is named as the
// keyboard in front of the user names it.
const cap = (c) => ({ cap: c })
const text = (t) => ({ text: t })

export function modifierName(platform) {
  return /^Mac|iPhone|iPad/.test(platform || '') ? 'Cmd' : 'Ctrl'
}

export function shortcutRows(platform) {
  const mod = (key) => [cap(modifierName(platform)), text(' + '), cap(key)]
  return [
    [mod('O'), 'Открыть каталог'],
    [mod('Q'), 'Выйти'],
    [[cap('0'), text(' – '), cap('5')], 'Снять или установить рейтинг'],
    [[cap('R'), text(', '), cap('Y'), text(', '), cap('G'), text(', '), cap('B'), text(', '), cap('P')], 'Снять или установить цветовую метку'],
    [[cap('W')], 'Снять цветовую метку'],
    [[cap('X')], 'Отклонить фотографию'],
    [[cap('+'), text(' / двойной клик')], 'Приблизить: в 2, 4 и 8 раз'],
    [[cap('−')], 'Отдалить'],
    [[cap('Z')], 'Сбросить приближение'],
    [[cap('C'), text(' / средняя кнопка мыши')], '100 % в точке под указателем или весь кадр'],
    [[cap('L')], 'Сохранять приближение при переходе к другому кадру'],
    [[cap('F')], 'Подсветка резкости'],
    [[cap('H')], 'Гистограмма'],
    [[cap('J')], 'Гистограмма RAW-файла: JPEG или RAW-данные'],
    [[cap('K')], 'Пересветы и провалы в тенях'],
    [[cap('I')], 'Показать или скрыть сведения о снимке'],
    [[cap('Пробел'), text(' / '), cap('→')], 'Перейти к следующей фотографии'],
    [[cap('←')], 'Перейти к предыдущей фотографии'],
    [[cap('Home'), text(' / '), cap('End')], 'Перейти к первой или последней'],
    [[cap(']'), text(' / '), cap('[')], 'Перейти к следующей или предыдущей серии'],
    [[cap('\\'), text(' / '), cap('Ё')], 'Снять фильтры или вернуть снятые'],
    [mod('A'), 'Выделить отобранные фотографии'],
    [mod('E'), 'Экспортировать отобранные фотографии'],
  ]
}
