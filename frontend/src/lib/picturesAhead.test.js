// SPDX-License-Identifier: GPL-3.0-or-later
import { describe, expect, it } from 'vitest'
import { createPicturesAhead } from './picturesAhead.js'

function fakeImages() {
  const made = []
  const makeImage = () => {
    const img = {
      complete: false,
      decodes: 0,
      src: '',
      removeAttribute(name) {
        if (name === 'src') this.src = ''
      },
      decode() {
        this.decodes++
        return Promise.reject(new Error('not found'))
      },
    }
    made.push(img)
    return img
  }
  return { made, makeImage }
}

describe('createPicturesAhead', () => {
  it('starts each picture once, lets go of the ones no longer wanted and stops their fetch', async () => {
    const { made, makeImage } = fakeImages()
    const ahead = createPicturesAhead({ makeImage })
    ahead.keep(['/a', '/b'])
    const settled = ahead.keep(['/b', '/c'])
    expect(ahead.held()).toEqual(['/b', '/c'])
    expect(made.map((i) => i.decodes)).toEqual([1, 1, 1])
    expect(made[0].src).toBe('') // /a stopped
    expect(made[1].src).toBe('/b')
    // A finished picture is left as it is when let go.
    made[1].complete = true
    ahead.keep([])
    expect(made[1].src).toBe('/b')
    expect(ahead.held()).toEqual([])
    // Once /b and /c have failed, they are done with; a failed decode is
    // not an unhandled rejection.
    await expect(settled).resolves.toEqual([undefined, undefined])
  })
})
