// SPDX-License-Identifier: GPL-3.0-or-later
// Exposure from the sensor data, in headless Chromium against the real
// program: the "с пересветами" filter judges a RAW frame by its RAW data,
// not by the JPEG beside it, and a JPEG-only frame by its picture; the
// viewer's histogram of a RAW frame shows either, and says when only the
// JPEG clips.
import { after, before, describe, it } from 'node:test'
import assert from 'node:assert/strict'
import { join } from 'node:path'
import { makeDNG, makeJPEG } from './fixtures.mjs'
import { artifacts, collectPageErrors, endRun, launchBrowser, makeWorld, pollUntil, startServer } from './harness.mjs'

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
    // A RAW + JPEG pair where neither clips.
    makeDNG(join(folder, '06_quiet.dng'), 160, 120)
    makeJPEG(join(folder, '06_quiet.jpg'), { color: '#808080' })
    server = await startServer(world, [folder])
    context = await launchBrowser(world)
    page = context.pages()[0] || (await context.newPage())
    consoleErrors = collectPageErrors(page)
    await page.goto(server.url)
    await page.locator('.app[data-settings-loaded="true"]').waitFor({ timeout: 10000 })
    await page.locator('.thumbnail[data-position="6"]').waitFor({ timeout: 10000 })
  })

  after(async () => {
    const ended = await endRun({ context, server, world })
    assert.deepEqual(ended, { code: 0, signal: null })
    assert.doesNotMatch(server.stderr, /AddressSanitizer|LeakSanitizer|runtime error:/)
  })

  const waitFor = (fn, what, timeout = 15000) => pollUntil(fn, what, timeout)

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
    await waitFor(async () => (await page.locator('.filmstrip .thumbnail').count()) === 6, 'all six frames again')
    assert.deepEqual(consoleErrors, [])
  })

  const settingsFile = () => world.readSettings()
  async function select(position, name) {
    await page.locator(`.thumbnail[data-position="${position}"]`).click()
    await waitFor(
      async () => (await page.locator('.app .selected-filename').textContent()).includes(name),
      `${name} selected`,
    )
  }
  const histogram = () => page.locator('.histogram-panel')
  const shownSource = async () => (await histogram().locator('.histogram-panel__source').textContent()).trim()
  const high = () => histogram().locator('.histogram-panel__high').textContent()
  const note = () => histogram().locator('.histogram-panel__note')

  it('shows a RAW frame’s histogram from the JPEG or the RAW data, and says when only the JPEG clips', async () => {
    await page.keyboard.press('Escape') // the filter panel
    await select(3, '03_pair')
    await page.keyboard.press('h')
    await histogram().waitFor()
    await waitFor(async () => (await histogram().getAttribute('data-source')) === 'jpeg', 'the picture read')
    assert.equal(await shownSource(), 'JPEG')
    // The JPEG beside the RAW file is white all over.
    assert.equal(await high(), '100,0 % ▲')
    await note().waitFor()
    assert.equal((await note().textContent()).trim(), 'Пересвет только в JPEG: в RAW данные целы')

    // J: the RAW data, clipped only at the white level; the line stays.
    await page.keyboard.press('j')
    await waitFor(async () => (await histogram().getAttribute('data-source')) === 'raw', 'the RAW histogram')
    assert.equal(await shownSource(), 'RAW')
    assert.equal(await high(), '0,0 % ▲')
    assert.equal((await note().textContent()).trim(), 'Пересвет только в JPEG: в RAW данные целы')
    await waitFor(() => settingsFile().showRawHistogram === true, 'the choice stored')
    await page.screenshot({ path: join(artifacts, 'viewer-raw-histogram.png') })

    // K lays the clipping overlay over the picture and takes it away.
    await page.keyboard.press('k')
    const overlay = page.locator('canvas.image-overlay--clipping')
    await overlay.waitFor({ state: 'visible' })
    await page.keyboard.press('k')
    await overlay.waitFor({ state: 'hidden' })

    // The switch in the panel goes back to the picture.
    await histogram().locator('.histogram-panel__option--jpeg').click()
    await waitFor(async () => (await histogram().getAttribute('data-source')) === 'jpeg', 'the picture again')
    assert.equal(await shownSource(), 'JPEG')
    await waitFor(() => settingsFile().showRawHistogram === false, 'the picture stored')
  })

  it('counts a blown sensor against its white level, and says nothing when the JPEG does not clip', async () => {
    // The top half of its sensor sits at white.
    await select(1, '01_blown')
    await histogram().locator('.histogram-panel__option--raw').click()
    await waitFor(async () => (await histogram().getAttribute('data-source')) === 'raw', 'the RAW histogram')
    assert.equal(await shownSource(), 'RAW')
    assert.equal(await high(), '50,0 % ▲')
    // A pair where neither clips: both histograms in, no line.
    await select(6, '06_quiet')
    await waitFor(async () => (await histogram().getAttribute('data-source')) === 'raw', 'the quiet frame’s RAW histogram')
    assert.equal(await high(), '0,0 % ▲')
    await page.keyboard.press('j')
    await waitFor(async () => (await histogram().getAttribute('data-source')) === 'jpeg', 'the grey picture')
    assert.equal(await high(), '0,0 % ▲')
    assert.equal(await note().count(), 0)
    // A JPEG frame has no RAW data to switch to.
    await select(4, '04_white')
    await waitFor(async () => (await histogram().getAttribute('data-source')) === 'jpeg', 'the white picture')
    assert.equal(await histogram().locator('.histogram-panel__switch').count(), 0)
    assert.equal(await shownSource(), 'JPEG')
    assert.equal(await note().count(), 0)
    assert.deepEqual(consoleErrors, [])
  })
})
