// SPDX-License-Identifier: GPL-3.0-or-later
// "n кадр/кадра/кадров": the Russian plural form that the number takes.
export function formatFrameCount(n) {
  const m = n % 100
  const d = n % 10
  let word = 'кадров'
  if (m >= 11 && m <= 14) word = 'кадров'
  else if (d === 1) word = 'кадр'
  else if (d >= 2 && d <= 4) word = 'кадра'
  return `${n} ${word}`
}
