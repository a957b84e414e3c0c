// SPDX-License-Identifier: GPL-3.0-or-later
import { describe, expect, it } from 'vitest'
import { metadataLines } from './metadataLines.js'

const base = {
  Width: 6000,
  Height: 4000,
  CameraMake: 'Nikon',
  CameraModel: 'Z 6',
  LensMake: '',
  LensModel: 'NIKKOR Z 24-70mm f/4 S',
  ISO: 400,
  Shutter: '1/250 s',
  Aperture: 'f/2.8',
  FocalLength: 24.5,
  ExposureBias: '-0.7 EV',
  CapturedAt: '2024-05-01T10:20:30+03:00',
}

describe('metadataLines', () => {
  it('joins the non-empty parts of each line', () => {
    expect(metadataLines(base)).toEqual({
      camera: 'Nikon · Z 6 · NIKKOR Z 24-70mm f/4 S',
      exposure: '24.5mm · f/2.8 · 1/250 s · ISO 400 · -0.7 EV',
      size: '6000 x 4000',
      date: '01.05.2024 10:20:30',
    })
  })

  it('leaves out what the file does not give', () => {
    const md = { ...base, Aperture: 'f/0.0', ISO: 0, FocalLength: 0, ExposureBias: '', Width: 0, CapturedAt: '0001-01-01T00:00:00Z' }
    expect(metadataLines(md)).toMatchObject({ exposure: '1/250 s', size: '', date: '' })
    expect(metadataLines(null)).toEqual({ camera: '', exposure: '', size: '', date: '' })
  })
})
