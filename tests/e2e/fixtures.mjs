// SPDX-License-Identifier: GPL-3.0-or-later
// Photo folders for the end-to-end tests and the page benchmark: JPEGs made
// with ImageMagick (one with a camera's EXIF written by exiftool), DNG files
// from the test DNG writer, sidecars as photo software writes them.
import { execFileSync } from 'node:child_process'
import { copyFileSync, existsSync, linkSync, readFileSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'

// A picture with a big number on it, so screenshots show which frame is which.
export function makeJPEG(path, { width = 600, height = 400, text = '', color = '#3a5f7d' } = {}) {
  const args = ['-size', `${width}x${height}`, `xc:${color}`]
  if (text) args.push('-gravity', 'center', '-fill', '#f0f0f0', '-pointsize', String(Math.round(height / 3)), '-annotate', '+0+0', text)
  args.push('-quality', '85', path)
  execFileSync('convert', args)
}

// Exposure, lens and capture time as a camera writes them.
export function writeCameraExif(path) {
  execFileSync('exiftool', [
    '-q',
    '-overwrite_original',
    '-Make=Nikon',
    '-Model=Z 6',
    '-LensModel=NIKKOR Z 35mm f/1.8 S',
    '-ISO=400',
    '-FNumber=2.8',
    '-ExposureTime=1/250',
    '-FocalLength=35',
    '-ExifImageWidth=600',
    '-ExifImageHeight=400',
    '-DateTimeOriginal=2024:05:01 10:20:30',
    '-OffsetTimeOriginal=+03:00',
    path,
  ])
}

// `blown`: the top half of the sensor data at the white level.
export function makeDNG(path, previewWidth, previewHeight, { blown = false } = {}) {
  const tool = process.env.BRIVANTO_MAKE_DNG
  if (!tool) throw new Error('BRIVANTO_MAKE_DNG is not set (use tests/e2e/run.sh with a full build)')
  execFileSync(tool, [path, String(previewWidth), String(previewHeight), ...(blown ? ['blown'] : [])])
}

// A sidecar in the attribute form most photo software writes.
export function writeSidecar(path, rating, label = '') {
  writeFileSync(
    path,
    `<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?>
<x:xmpmeta xmlns:x="adobe:ns:meta/">
 <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
  <rdf:Description rdf:about="" xmlns:xmp="http://ns.adobe.com/xap/1.0/" xmp:Rating="${rating}"${label ? ` xmp:Label="${label}"` : ''}/>
 </rdf:RDF>
</x:xmpmeta>
<?xpacket end="w"?>
`,
  )
}

// Rating and label as a sidecar holds them, element or attribute form;
// null when there is no sidecar.
export function readSidecar(path) {
  if (!existsSync(path)) return null
  const xml = readFileSync(path, 'utf8')
  const field = (name) => {
    const m = xml.match(new RegExp(`xmp:${name}(?:="([^"]*)"|>([^<]*)<)`))
    return m ? (m[1] ?? m[2]) : undefined
  }
  const rating = field('Rating')
  return { rating: rating === undefined ? 0 : Number(rating), label: field('Label') ?? '' }
}

// `count` copies of one JPEG named frame-00001.jpg ...; returns the names.
// With `link`, hard links: thousands of frames that take no space.
export function makeJPEGCopies(folder, count, source, { prefix = 'frame-', link = false } = {}) {
  const names = []
  for (let i = 1; i <= count; i++) {
    const name = `${prefix}${String(i).padStart(5, '0')}.jpg`
    ;(link ? linkSync : copyFileSync)(source, join(folder, name))
    names.push(name)
  }
  return names
}
