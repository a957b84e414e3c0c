// SPDX-License-Identifier: GPL-3.0-or-later
import { describe, expect, it } from 'vitest'
import { createPicturesAhead } from './picturesAhead.js'

// Images whose decode ends when the test says.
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
        return new Promise((resolve, reject) => Object.assign(img, { resolve, reject }))
      },
    }
    made.push(img)
    return img
  }
  return { made, makeImage }
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0))

describe('createPicturesAhead', () => {
  it('fetches one picture at a time, the first wanted first, and lets go of the ones no longer wanted', async () => {
    const { made, makeImage } = fakeImages()
    const ahead = createPicturesAhead({ makeImage })
    ahead.keep(['/a', '/b'])
    await settle()
    expect(made.map((i) => i.src)).toEqual(['/a']) // /b waits for /a
    // /a is let go while on its way: its fetch is stopped; /c waits for /b.
    const settled = ahead.keep(['/b', '/c'])
    expect(ahead.held()).toEqual(['/b', '/c'])
    expect(made[0].src).toBe('')
    made[0].reject(new Error('stopped'))
    await settle()
    expect(made.map((i) => i.src)).toEqual(['', '/b'])
    made[1].resolve()
    await settle()
    expect(made.map((i) => i.src)).toEqual(['', '/b', '/c'])
    // A picture that fails counts as done with, and is no unhandled rejection.
    made[2].reject(new Error('not found'))
    await expect(settled).resolves.toEqual([undefined, undefined])
    expect(made.map((i) => i.decodes)).toEqual([1, 1, 1])
    // A finished picture is left as it is when let go.
    made[1].complete = true
    ahead.keep([])
    expect(made[1].src).toBe('/b')
    expect(ahead.held()).toEqual([])
  })

  it('does not start a picture let go before its turn', async () => {
    const { made, makeImage } = fakeImages()
    const ahead = createPicturesAhead({ makeImage })
    ahead.keep(['/a', '/b'])
    ahead.keep(['/a'])
    await settle()
    made[0].resolve()
    await settle()
    expect(made.map((i) => i.src)).toEqual(['/a'])
  })
})
