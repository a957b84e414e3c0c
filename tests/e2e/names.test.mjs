// SPDX-License-Identifier: GPL-3.0-or-later
// File names from old disks and cards (Windows-1251, KOI8-R, bytes that are
// no text at all) and names near the 255-byte limit: listed readably, each
// thumbnail and viewer image loads, marks land in the right sidecar and the
// export copies the very files, in headless Chromium against the real program.
import { after, before, describe, it } from 'node:test'
import assert from 'node:assert/strict'
import { copyFileSync, existsSync, readFileSync, readdirSync } from 'node:fs'
import { join } from 'node:path'
import { artifacts, collectPageErrors, endRun, launchBrowser, makeWorld, startServer } from './harness.mjs'
import { makeJPEG, writeCameraExif } from './fixtures.mjs'

// In byte order, which is the strip's order.
const FRAMES = [
  { stem: Buffer.from('L'.repeat(246)), shown: 'L'.repeat(246) + '.jpg' }, // 250 bytes with ".jpg"
  { stem: Buffer.from([0x62, 0x61, 0x64, 0xff, 0xfe]), shown: null }, // "bad" and two bytes that are no UTF-8
  { stem: Buffer.from([0xce, 0xf2, 0xef, 0xf3, 0xf1, 0xea]), shown: 'Отпуск.jpg' }, // Windows-1251
  { stem: Buffer.from([0xed, 0xcf, 0xd2, 0xc5]), shown: 'Море.jpg' }, // KOI8-R
]

const bytesPath = (folder, stem, ext) => Buffer.concat([Buffer.from(folder + '/'), stem, Buffer.from(ext)])

describe('file names in any encoding', () => {
  let world, server, context, page, folder, out, sample
  let consoleErrors = []

  before(async () => {
    world = makeWorld()
    folder = world.mkdir(world.home, 'archive')
    out = world.mkdir(world.home, 'out')
    sample = join(world.root, 'sample.jpg')
    makeJPEG(sample, { width: 120, height: 80, text: '1' })
    writeCameraExif(sample) // so the viewer's metadata call succeeds too
    for (const f of FRAMES) copyFileSync(sample, bytesPath(folder, f.stem, '.jpg'))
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

  const thumbs = () => page.locator('.filmstrip .thumbnail')
  const chooser = () => page.locator('.folder-chooser')

  async function answerChooser(path) {
    await chooser().waitFor({ timeout: 10000 })
    const field = chooser().locator('.folder-chooser__path')
    await field.fill(path)
    await field.press('Enter')
    await waitUntil(async () => (await field.inputValue()) === path, `the chooser at ${path}`)
    await waitUntil(async () => (await chooser().locator('.folder-chooser__list--busy').count()) === 0)
    await chooser().getByRole('button', { name: 'Выбрать' }).click()
    await chooser().waitFor({ state: 'detached' })
  }

  it('lists every name readably and loads each thumbnail and viewer image', async () => {
    await page.keyboard.press('Control+o')
    await answerChooser(folder)
    await waitUntil(async () => (await thumbs().count()) === FRAMES.length, `${FRAMES.length} thumbnails`)
    await waitUntil(
      async () => (await page.locator('.thumbnail-img').evaluateAll((els) => els.filter((e) => e.complete && e.naturalWidth > 0).length)) === FRAMES.length,
      'every thumbnail to load',
    )
    for (const [i, f] of FRAMES.entries()) {
      await page.locator(`.thumbnail[data-position="${i + 1}"]`).click()
      const shown = await page.locator('.selected-filename').textContent()
      if (f.shown) assert.equal(shown, f.shown)
      else assert.ok(shown.startsWith('bad') && shown.endsWith('.jpg') && shown.length === 9, shown)
      await waitUntil(
        () => page.locator('img.image').evaluate((img) => img.complete && img.naturalWidth > 0),
        `the viewer image of frame ${i + 1}`,
      )
      // Rating i + 1 lands in this frame's own sidecar.
      await page.keyboard.press(String(i + 1))
      const sidecar = bytesPath(folder, f.stem, '.xmp')
      await waitUntil(() => existsSync(sidecar) && /xmp:Rating(="|>)\d/.test(readFileSync(sidecar, 'utf8')), `sidecar of frame ${i + 1}`)
      assert.match(readFileSync(sidecar, 'utf8'), new RegExp(`xmp:Rating(="|>)${i + 1}`))
    }
    await page.screenshot({ path: join(artifacts, 'names.png') })
  })

  it('exports every frame with its sidecar under its own bytes', async () => {
    await page.keyboard.press('Control+a')
    await waitUntil(async () => (await page.locator('.thumbnail.selected').count()) === FRAMES.length, 'all selected')
    await page.locator('.sb').click()
    await page.locator('.sp__item').click()
    await answerChooser(out)
    const want = FRAMES.flatMap((f) => ['.jpg', '.xmp'].map((e) => Buffer.concat([f.stem, Buffer.from(e)]).toString('hex'))).sort()
    // The overlay may come and go before it is looked for: wait for the
    // files themselves (temporary ones are hidden), then for the overlay.
    const placed = () => readdirSync(out, { encoding: 'buffer' }).filter((b) => b[0] !== 0x2e)
    await waitUntil(() => placed().length >= want.length, 'the exported files')
    await page.locator('.export-progress-overlay').waitFor({ state: 'detached', timeout: 10000 })
    const names = placed().map((b) => b.toString('hex')).sort()
    assert.deepEqual(names, want)
    for (const f of FRAMES) {
      assert.deepEqual(readFileSync(bytesPath(out, f.stem, '.jpg')), readFileSync(sample))
      assert.deepEqual(readFileSync(bytesPath(out, f.stem, '.xmp')), readFileSync(bytesPath(folder, f.stem, '.xmp')))
    }
    assert.deepEqual(consoleErrors, [])
  })
})

async function waitUntil(check, what = 'condition') {
  for (let i = 0; i < 200; i++) {
    if (await check()) return
    await new Promise((r) => setTimeout(r, 50))
  }
  assert.fail(`timed out waiting for ${what}`)
}
