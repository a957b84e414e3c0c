// SPDX-License-Identifier: GPL-3.0-or-later
import { describe, expect, it } from 'vitest'
import { encodePath, fullSizeUrl, localUrl, showsFullSize, thumbUrl } from './imageUrl.js'

describe('imageUrl', () => {
  it.each([
    ['/photos/IMG_0001.NEF', '/photos/IMG_0001.NEF'],
    ["/a/-_.!~*'();,:=+$&@/b", "/a/-_.!~*'();,:=+$&@/b"],
    ['/shots/#1?.jpg', '/shots/%231%3F.jpg'],
    ['/my photos/100%25 sure.jpg', '/my%20photos/100%2525%20sure.jpg'],
    ['/фото/май.jpg', '/%D1%84%D0%BE%D1%82%D0%BE/%D0%BC%D0%B0%D0%B9.jpg'],
    ['/a/[b]{c}"d"<e>|^`.jpg', '/a/%5Bb%5D%7Bc%7D%22d%22%3Ce%3E%7C%5E%60.jpg'],
    ['C:\\Photos\\a b.jpg', 'C:/Photos/a%20b.jpg'],
    ['/bad/\uD800.jpg', '/bad/%EF%BF%BD.jpg'],
    // Bytes that are not UTF-8 arrive as U+EF00 + byte and go back as the byte.
    ['/old/\uEFCE\uEFF2.jpg', '/old/%CE%F2.jpg'],
    ['/фото/x\uEF80y\uEFFF.jpg', '/%D1%84%D0%BE%D1%82%D0%BE/x%80y%FF.jpg'],
    ['/a/\uEF7F\uF000.jpg', '/a/%EE%BD%BF%EF%80%80.jpg'],
  ])('encodes %j as %j', (path, want) => expect(encodePath(path)).toBe(want))

  it('builds thumbnail and viewer URLs with the path right after the prefix', () => {
    expect(thumbUrl('/p/a#b.jpg')).toBe('/thumb//p/a%23b.jpg')
    expect(localUrl('/p/a?b.jpg')).toBe('/local//p/a%3Fb.jpg')
    expect(localUrl('/p/a.jpg', true)).toBe('/local//p/a.jpg?mode=viewer')
  })
})

describe('fullSizeUrl', () => {
  it.each([
    ['a JPEG is shown whole', { url: '/p/a.JPG' }, null],
    ['a PNG is shown whole', { url: '/p/a.png' }, null],
    ['a RAW frame with its JPEG', { url: '/p/a.NEF', hasCompanion: true }, null],
    ['a RAW frame alone', { url: '/p/a b.nef', hasCompanion: false }, '/local//p/a%20b.nef?mode=viewer&size=full'],
    ['a TIFF frame', { url: '/p/scan.tif' }, '/local//p/scan.tif?mode=viewer&size=full'],
    ['a name with a question mark', { url: '/p/a?.dng' }, '/local//p/a%3F.dng?mode=viewer&size=full'],
  ])('%s', (_, image, want) => {
    expect(fullSizeUrl(image)).toBe(want)
  })
})

describe('showsFullSize', () => {
  it.each([
    ['a full-size preview', { Width: 6000, Height: 4000 }, [6000, 4000], true],
    ['a full-size preview of an upright frame', { Width: 6000, Height: 4000 }, [4000, 6000], true],
    ['a smaller preview', { Width: 6000, Height: 4000 }, [1620, 1080], false],
    ['no size in the metadata', { Width: 0, Height: 0 }, [6000, 4000], false],
    ['no metadata yet', undefined, [6000, 4000], false],
  ])('%s', (_, md, [w, h], want) => {
    expect(showsFullSize(md, w, h)).toBe(want)
  })
})
