// SPDX-License-Identifier: GPL-3.0-or-later
// A folder of two thousand frames: the strip builds elements only near the
// view, and Home, End, a held arrow and marks on every frame still land on
// the right frames, with the right badges and sidecars.
import { after, before, describe, it } from 'node:test'
import assert from 'node:assert/strict'
import { join } from 'node:path'
import { collectPageErrors, endRun, launchBrowser, makeWorld, pollUntil, startServer } from './harness.mjs'
import { makeJPEG, makeJPEGCopies, readSidecar, writeCameraExif } from './fixtures.mjs'

const FRAMES = 2000

describe('a folder of two thousand frames', () => {
  let world, server, context, page, folder
  let consoleErrors = []

  before(async () => {
    world = makeWorld()
    folder = world.mkdir(world.home, 'Festival')
    const source = join(world.root, 'source.jpg')
    makeJPEG(source, { text: 'F', color: '#3a5f7d' })
    writeCameraExif(source) // so that every frame has metadata to show
    makeJPEGCopies(folder, FRAMES, source, { link: true })
    server = await startServer(world)
    context = await launchBrowser(world)
    page = context.pages()[0] || (await context.newPage())
    consoleErrors = collectPageErrors(page)
    await page.goto(server.url)
    await page.locator('.app[data-settings-loaded="true"]').waitFor({ timeout: 10000 })
  })

  after(async () => {
    const ended = await endRun({ context, server, world })
    assert.deepEqual(ended, { code: 0, signal: null })
    assert.doesNotMatch(server.stderr, /AddressSanitizer|LeakSanitizer|runtime error:/)
  })

  const name = (position) => `frame-${String(position).padStart(5, '0')}.jpg`
  const sidecar = (position) => readSidecar(join(folder, name(position).replace(/\.jpg$/, '.xmp')))
  const thumb = (position) => page.locator(`.filmstrip .thumbnail[data-position="${position}"]`)
  const selectedName = () => page.locator('.selected-filename').textContent()

  const waitFor = (fn, what, timeout = 10000) => pollUntil(fn, what, timeout)

  // The frame selected alone, seen in the toolbar and in the strip.
  async function selectedIs(position) {
    await waitFor(async () => (await selectedName()) === name(position), `${name(position)} selected`)
    await waitFor(async () => (await thumb(position).getAttribute('class'))?.includes('selected'), `thumbnail ${position} selected`)
    assert.equal(await page.locator('.filmstrip .thumbnail.selected').count(), 1)
  }

  it('lists every frame and builds elements only near the view', async () => {
    await page.keyboard.press('Control+o')
    const chooser = page.locator('.folder-chooser')
    await chooser.waitFor({ timeout: 10000 })
    await chooser.locator('.folder-chooser__path').fill(folder)
    await chooser.locator('.folder-chooser__path').press('Enter')
    await waitFor(async () => (await chooser.locator('.folder-chooser__path').inputValue()) === folder && !(await chooser.locator('.folder-chooser__list--busy').count()), 'the chooser to list the folder')
    await chooser.getByRole('button', { name: 'Выбрать' }).click()
    await waitFor(async () => (await page.locator('.filmstrip-panel__count').textContent().catch(() => '')) === '2000 кадров', 'the count', 60000)
    const elements = await page.locator('.filmstrip .thumbnail').count()
    assert.ok(elements > 9 && elements < 60, `${elements} thumbnail elements`)
    // The strip is as wide as every frame, though only a few have elements.
    const width = await page.locator('.filmstrip').evaluate((s) => s.scrollWidth)
    assert.equal(width, FRAMES * 138 - 10)
  })

  it('lands on the last frame with End and on the first with Home, and marks them', async () => {
    await page.keyboard.press('End')
    await selectedIs(FRAMES)
    await page.keyboard.press('4')
    await waitFor(async () => (await thumb(FRAMES).locator('.thumbnail-rating').getAttribute('aria-label').catch(() => '')) === 'Рейтинг: 4', 'four stars on the last frame')
    await page.keyboard.press('Home')
    await selectedIs(1)
    await page.keyboard.press('x')
    await waitFor(async () => (await thumb(1).locator('.thumbnail-rejected').count()) === 1, 'the first frame rejected')
    await waitFor(() => sidecar(FRAMES)?.rating === 4, `${name(FRAMES)}'s sidecar`)
    await waitFor(() => sidecar(1)?.rating === -1, `${name(1)}'s sidecar`)
  })

  it('moves one frame for every repeat of a held arrow and stops on release', async () => {
    for (let i = 0; i < 40; i++) await page.keyboard.down('ArrowRight')
    await page.keyboard.up('ArrowRight')
    await selectedIs(41)
    // Nothing queued behind the release moves it further.
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))))
    assert.equal(await selectedName(), name(41))
    await page.keyboard.press('2')
    await waitFor(() => sidecar(41)?.rating === 2, `${name(41)}'s sidecar`)
    assert.equal(await thumb(41).locator('.thumbnail-rating').getAttribute('aria-label'), 'Рейтинг: 2')
  })

  it('labels every frame after select-all, in the strip at once and on disk in the end', async () => {
    await page.keyboard.press('Control+a')
    await page.locator('.grid-scroll-note').waitFor()
    assert.equal((await page.locator('.grid-scroll-note').textContent()).trim(), '2000 кадров в сетке: прокрутите, чтобы увидеть все')
    await page.keyboard.press('g')
    // Every thumbnail with an element shows the label at once.
    const dots = await page.locator('.filmstrip .thumbnail').evaluateAll((els) => els.map((e) => !!e.querySelector('.thumbnail-label--green')))
    assert.ok(dots.length > 0 && dots.every(Boolean), `labels: ${dots}`)
    await waitFor(async () => (await page.locator('.filmstrip-panel__saving').count()) === 0, 'every save answered', 300000)
    // Every sidecar holds the label; the frames marked before keep their rating.
    const wrong = []
    for (let p = 1; p <= FRAMES; p++) {
      const want = { rating: p === 1 ? -1 : p === 41 ? 2 : p === FRAMES ? 4 : 0, label: 'Green' }
      const got = sidecar(p)
      if (!got || got.rating !== want.rating || got.label !== want.label) wrong.push([p, got])
    }
    assert.deepEqual(wrong.slice(0, 5), [])
    assert.deepEqual(consoleErrors, [])
  })
})
