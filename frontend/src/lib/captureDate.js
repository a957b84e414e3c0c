// SPDX-License-Identifier: GPL-3.0-or-later
// The capture time as the camera's wall clock read it, whatever the zone of
// this computer: "01.05.2024 10:20:30". Empty for a missing, unreadable or
// zero time, and for a time without a zone.

const RFC3339 = /^(\d{4,})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(\.\d+)?(Z|([+-])(\d{2}):(\d{2}))$/
// Midnight UTC on 1 January of year 1: the backend's "no capture time".
const ZERO_TIME = new Date(0).setUTCFullYear(1, 0, 1)

const pad2 = (n) => String(n).padStart(2, '0')

export function formatCaptureDate(text) {
  const m = RFC3339.exec(text || '')
  if (!m) return ''
  const [year, month, day, hour, minute, second] = m.slice(1, 7).map(Number)
  if (month < 1 || month > 12 || hour > 23 || minute > 59 || second > 59) return ''
  const offset = m[8] === 'Z' ? 0 : (m[9] === '-' ? -1 : 1) * (Number(m[10]) * 60 + Number(m[11]))
  if (Math.abs(offset) >= 24 * 60 || Number(m[11]) > 59) return ''

  // The wall clock of the recorded zone: the instant plus the offset, read as UTC.
  const wall = new Date(Date.UTC(2000, month - 1, day, hour, minute, second))
  wall.setUTCFullYear(year)
  if (wall.getUTCMonth() !== month - 1 || wall.getUTCDate() !== day) return '' // e.g. 31 April
  if (wall.getTime() - offset * 60000 === ZERO_TIME) return ''

  return `${pad2(day)}.${pad2(month)}.${year} ${pad2(hour)}:${pad2(minute)}:${pad2(second)}`
}
