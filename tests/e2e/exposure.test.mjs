// SPDX-License-Identifier: GPL-3.0-or-later
// Exposure from the sensor data, in headless Chromium against the real
// program: the "с пересветами" filter judges a RAW frame by its RAW data,
// not by the JPEG beside it, and a JPEG-only frame by its picture.
import { after, before, describe, it } from 'node:test'
import assert from 'node:assert/strict'
import { join } from 'node:path'
import { makeDNG, makeJPEG } from './fixtures.mjs'
import { collectPageErrors, endRun, launchBrowser, makeWorld, startServer } from './harness.mjs'

describe('exposure', () => {
  let world, server, context, page, folder
  let consoleErrors = []

  before(async () => {
    world = makeWorld()
    folder = world.mkdir(world.home, 'Light')
    // RAW data blown in its top half; its embedded preview is the calm picture.
    makeDNG(join(folder, '01_blown.dng'), 160, 120, { blown: true })
    // Nothing clips in the RAW data.
    makeDNG(join(folder, '02_calm.dng'), 160, 120)
    // A RAW + JPEG pair whose JPEG is pure white while the RAW data is calm.
    makeDNG(join(folder, '03_pair.dng'), 160, 120)
    makeJPEG(join(folder, '03_pair.jpg'), { color: '#ffffff' })
    // JPEG-only frames: one white, one grey.
    makeJPEG(join(folder, '04_white.jpg'), { color: '#ffffff' })
    makeJPEG(join(folder, '05_grey.jpg'), { color: '#808080' })
    server = await startServer(world, [folder])
    context = await launchBrowser(world)
    page = context.pages()[0] || (await context.newPage())
    consoleErrors = collectPageErrors(page)
    await page.goto(server.url)
    await page.locator('.app[data-settings-loaded="true"]').waitFor({ timeout: 10000 })
    await page.locator('.thumbnail[data-position="5"]').waitFor({ timeout: 10000 })
  })

  after(async () => {
    const ended = await endRun({ context, server, world })
    assert.deepEqual(ended, { code: 0, signal: null })
    assert.doesNotMatch(server.stderr, /AddressSanitizer|LeakSanitizer|runtime error:/)
  })

  async function waitFor(fn, what, timeout = 15000) {
    const end = Date.now() + timeout
    let last
    while (Date.now() < end) {
      last = await fn()
      if (last) return last
      await new Promise((r) => setTimeout(r, 50))
    }
    assert.fail(`timed out waiting for ${what}; last: ${JSON.stringify(last)}`)
  }

  const shownNames = () =>
    page
      .locator('.filmstrip .thumbnail .thumbnail-img')
      .evaluateAll((imgs) => imgs.map((i) => decodeURIComponent(new URL(i.src).pathname).split('/').pop()))

  it('the backend counts the RAW data, not the JPEG beside it', async () => {
    const answer = await page.evaluate(async (path) => {
      const r = await fetch(`/api/call/GetRawHistogram`, { method: 'POST', body: JSON.stringify([path, true]) })
      return r.json()
    }, join(folder, '03_pair.dng'))
    const h = answer.result
    assert.ok(h, JSON.stringify(answer))
    assert.deepEqual(
      h.Channels.map((c) => c.Name),
      ['R', 'G1', 'G2', 'B'],
    )
    assert.equal(h.White, 16383)
    assert.equal(h.Width * h.Height, 1200 * 800)
    for (const c of h.Channels) {
      assert.equal(c.ClippedHigh, 0, `${c.Name} clips`)
      assert.equal(c.Total, (1200 * 800) / 4)
      assert.equal(
        c.Counts.reduce((a, b) => a + b, 0),
        c.Total,
      )
    }
  })

  it('"с пересветами" keeps the frames whose RAW data or JPEG-only picture is blown', async () => {
    await page.locator('.fb').click()
    await page.locator('.fp__check', { hasText: 'С пересветами' }).click()
    await waitFor(async () => (await page.locator('.fp__blown-note').textContent()) === 'Найдено: 2', 'the scan to end')
    assert.equal(await page.locator('.fb__text').textContent(), 'С пересветами')
    await waitFor(async () => (await page.locator('.filmstrip .thumbnail').count()) === 2, 'two frames in the strip')
    assert.deepEqual(await shownNames(), ['01_blown.dng', '04_white.jpg'])

    // The keys still act while the filter is on: a step moves the selection.
    await page.keyboard.press('Escape')
    await page.keyboard.press('Home')
    await page.keyboard.press('ArrowRight')
    await waitFor(async () => (await page.locator('.thumbnail.selected').getAttribute('data-position')) === '2', 'the second frame selected')

    // Switching it off brings every frame back.
    await page.locator('.fb').click()
    await page.locator('.fp__check', { hasText: 'С пересветами' }).click()
    await waitFor(async () => (await page.locator('.filmstrip .thumbnail').count()) === 5, 'all five frames again')
    assert.deepEqual(consoleErrors, [])
  })
})
