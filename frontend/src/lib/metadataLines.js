// SPDX-License-Identifier: GPL-3.0-or-later
// The lines of the viewer's metadata overlay; empty lines are left out.
import { formatCaptureDate } from './captureDate.js'

const join = (parts) => parts.filter((p) => p).join(' · ')

export function metadataLines(md) {
  if (!md) return { camera: '', exposure: '', size: '', date: '' }
  const aperture = md.Aperture && md.Aperture !== 'f/0.0' ? md.Aperture : ''
  return {
    camera: join([md.CameraMake, md.CameraModel, md.LensMake, md.LensModel]),
    exposure: join([
      md.FocalLength ? `${md.FocalLength}mm` : '',
      aperture,
      md.Shutter,
      md.ISO ? `ISO ${md.ISO}` : '',
      md.ExposureBias,
    ]),
    size: md.Width > 0 && md.Height > 0 ? `${md.Width} x ${md.Height}` : '',
    date: formatCaptureDate(md.CapturedAt),
  }
}
