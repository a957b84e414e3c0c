// SPDX-License-Identifier: GPL-3.0-or-later
// Bursts in the strip against the real program: frames grouped by capture
// time, the sharpest of each marked, the best-of-burst filter, the burst
// keys; and the full-size picture of a RAW frame for 100 % zoom.
import { after, before, describe, it } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { join } from 'node:path'
import { collectPageErrors, endRun, launchBrowser, makeWorld, pollUntil, startServer } from './harness.mjs'
import { makeDNG } from './fixtures.mjs'

const waitFor = (fn, what, timeout = 20000) => pollUntil(fn, what, timeout)

// A picture with edges everywhere: checks, discs and a number.
function makeScene(path, seed) {
  execFileSync('convert', [
    '-size', '800x533', 'pattern:checkerboard', '-scale', '300%',
    '-fill', ['#c33', '#3c3', '#33c'][seed % 3], '-draw', `circle ${200 + seed * 40},260 ${260 + seed * 40},300`,
    '-fill', '#fff', '-pointsize', '120', '-gravity', 'center', '-annotate', '+0+0', String(seed),
    '-quality', '92', path,
  ])
}
const blurred = (from, to, how) => execFileSync('convert', [from, ...how, '-quality', '92', to])
// `background` with the middle of `sharp` pasted over it: a sharp subject on a blurred background.
function withSharpSubject(background, sharp, to) {
  execFileSync('convert', [background, '(', sharp, '-crop', '160x160+320+186', '+repage', ')', '-geometry', '+320+186', '-composite', '-quality', '92', to])
}
function dated(path, time, subSec) {
  execFileSync('exiftool', ['-q', '-overwrite_original', `-DateTimeOriginal=${time}`, `-SubSecTimeOriginal=${subSec}`, path])
}

describe('bursts in the strip', () => {
  let world, server, context, page, folder, errors
  // Folder order: a1-a3 one burst (a1 sharp), b alone, c1-c3 one burst
  // (only c3 has a sharp subject), d without a date.
  const names = ['a1.jpg', 'a2.jpg', 'a3.jpg', 'b.jpg', 'c1.jpg', 'c2.jpg', 'c3.jpg', 'd.jpg']

  before(async () => {
    world = makeWorld()
    folder = world.mkdir(world.home, 'Bursts')
    const p = (n) => join(folder, n)
    const scratch = world.mkdir(world.root, 'scratch')
    makeScene(p('a1.jpg'), 1)
    blurred(p('a1.jpg'), p('a2.jpg'), ['-blur', '0x3'])
    blurred(p('a1.jpg'), p('a3.jpg'), ['-blur', '0x1.5'])
    makeScene(p('b.jpg'), 2)
    makeScene(join(scratch, 'c.jpg'), 3)
    blurred(join(scratch, 'c.jpg'), p('c1.jpg'), ['-blur', '0x3'])
    blurred(join(scratch, 'c.jpg'), p('c2.jpg'), ['-motion-blur', '0x9+0'])
    blurred(join(scratch, 'c.jpg'), join(scratch, 'c3-bg.jpg'), ['-blur', '0x3'])
    withSharpSubject(join(scratch, 'c3-bg.jpg'), join(scratch, 'c.jpg'), p('c3.jpg'))
    makeScene(p('d.jpg'), 4)
    dated(p('a1.jpg'), '2024:05:01 10:00:00', '10')
    dated(p('a2.jpg'), '2024:05:01 10:00:00', '40')
    dated(p('a3.jpg'), '2024:05:01 10:00:01', '05')
    dated(p('b.jpg'), '2024:05:01 10:00:05', '00')
    dated(p('c1.jpg'), '2024:05:01 10:00:20', '00')
    dated(p('c2.jpg'), '2024:05:01 10:00:20', '00')
    dated(p('c3.jpg'), '2024:05:01 10:00:21', '00')

    server = await startServer(world, [folder])
    context = await launchBrowser(world)
    page = context.pages()[0] || (await context.newPage())
    errors = collectPageErrors(page)
    await page.goto(server.url)
    await page.locator('.app[data-settings-loaded="true"]').waitFor({ timeout: 10000 })
    await page.locator('.thumbnail[data-position="1"]').waitFor({ timeout: 20000 })
  })

  after(async () => {
    const ended = await endRun({ context, server, world })
    assert.deepEqual(ended, { code: 0, signal: null })
    assert.doesNotMatch(server.stderr, /AddressSanitizer|LeakSanitizer|runtime error:/)
  })

  const settingsFile = () => world.readSettings()

  // Per shown thumbnail: [position, burst id or null, start, end, best].
  const marks = () =>
    page.locator('.thumbnail').evaluateAll((els) =>
      els.map((e) => [
        Number(e.dataset.position),
        e.dataset.burst ?? null,
        !!e.querySelector('.thumbnail-burst--start'),
        !!e.querySelector('.thumbnail-burst--end'),
        !!e.querySelector('.thumbnail-best'),
      ]),
    )
  const selected = () => page.locator('.thumbnail.selected').evaluateAll((els) => els.map((e) => Number(e.dataset.position)))

  it('marks where each burst begins and ends and its sharpest frame', async () => {
    const want = [
      [1, '0', true, false, true],
      [2, '0', false, false, false],
      [3, '0', false, true, false],
      [4, null, false, false, false],
      [5, '1', true, false, false],
      [6, '1', false, false, false],
      [7, '1', false, true, true],
      [8, null, false, false, false],
    ]
    await waitFor(async () => JSON.stringify(await marks()) === JSON.stringify(want) || (await marks()), 'the burst marks')
    // Nothing was rated or rejected by the program.
    assert.equal(await page.locator('.thumbnail-rating, .thumbnail-rejected').count(), 0)
  })

  it('shows the scores on request, as shares of the burst’s best', async () => {
    assert.equal(await page.locator('.thumbnail-score').count(), 0)
    await page.locator('.filmstrip-panel__settings').click()
    await page.getByLabel('Показывать резкость кадров').check()
    await waitFor(async () => (await page.locator('.thumbnail-score').count()) === 8, 'a score on every frame')
    assert.equal(await page.locator('.thumbnail[data-position="1"] .thumbnail-score').textContent(), '100 %')
    const second = await page.locator('.thumbnail[data-position="2"] .thumbnail-score').textContent()
    assert.match(second, /^\d+ %$/)
    assert.ok(Number.parseInt(second) < 100)
    // A wider gap joins b to the first burst: its sharpness now counts there.
    await page.getByLabel('Наибольший промежуток между кадрами серии, секунд').fill('5')
    await page.getByLabel('Наибольший промежуток между кадрами серии, секунд').press('Enter')
    await waitFor(async () => (await page.locator('.thumbnail[data-position="4"]').getAttribute('data-burst')) === '0', 'b to join the burst')
    // Both choices are kept in the settings file.
    await waitFor(() => settingsFile().burstGapMs === 5000 && settingsFile().showFrameScores === true, 'the choices stored')
    await page.getByLabel('Наибольший промежуток между кадрами серии, секунд').fill('1')
    await page.getByLabel('Наибольший промежуток между кадрами серии, секунд').press('Enter')
    await waitFor(async () => (await page.locator('.thumbnail[data-position="4"]').getAttribute('data-burst')) === null, 'b alone again')
    await page.getByLabel('Показывать резкость кадров').uncheck()
    await waitFor(() => settingsFile().burstGapMs === 1000 && settingsFile().showFrameScores === false, 'the defaults stored')
    await page.locator('.filmstrip-panel__settings').click()
  })

  it('jumps from burst to burst with the bracket keys', async () => {
    await page.keyboard.press('Home')
    assert.deepEqual(await selected(), [1])
    await page.keyboard.press(']')
    assert.deepEqual(await selected(), [5])
    await page.keyboard.press(']')
    assert.deepEqual(await selected(), [5], 'no burst after the last')
    await page.keyboard.press('ArrowRight')
    await page.keyboard.press('[')
    assert.deepEqual(await selected(), [1])
  })

  it('keeps only the best of each burst with the filter', async () => {
    await page.locator('.fb').click()
    await page.getByLabel('только лучшие в серии').check()
    await page.keyboard.press('Escape')
    await waitFor(async () => (await page.locator('.filmstrip-panel__count').textContent()) === '4 кадра', 'four frames left')
    const shown = await page.locator('.thumbnail img').evaluateAll((els) => els.map((e) => decodeURIComponent(e.src).split('/').pop()))
    assert.deepEqual(shown, ['a1.jpg', 'b.jpg', 'c3.jpg', 'd.jpg'])
    // The backslash puts the filter aside and brings it back.
    await page.keyboard.press('\\')
    await waitFor(async () => (await page.locator('.filmstrip-panel__count').textContent()) === '8 кадров', 'all frames back')
    await page.keyboard.press('\\')
    await waitFor(async () => (await page.locator('.filmstrip-panel__count').textContent()) === '4 кадра', 'the filter back')
    assert.deepEqual(errors, [])
  })
})

describe('the full-size picture of a RAW frame', () => {
  let world, server, context, page
  before(async () => {
    world = makeWorld()
    const folder = world.mkdir(world.home, 'Raw')
    // The sensor is 1200 x 800 (e2e_make_dng).
    makeDNG(join(folder, 'small.dng'), 160, 120)
    makeDNG(join(folder, 'full.dng'), 1200, 800)
    server = await startServer(world, [folder])
    context = await launchBrowser(world)
    page = context.pages()[0] || (await context.newPage())
    await page.goto(server.url)
    await page.locator('.app[data-settings-loaded="true"]').waitFor({ timeout: 10000 })
    world.folder = folder
  })
  after(async () => {
    const ended = await endRun({ context, server, world })
    assert.deepEqual(ended, { code: 0, signal: null })
  })

  const size = (url) =>
    page.evaluate(async (u) => {
      const r = await fetch(u)
      if (r.status !== 200) return { status: r.status }
      const bitmap = await createImageBitmap(await r.blob())
      return { status: r.status, type: r.headers.get('content-type'), width: bitmap.width, height: bitmap.height }
    }, url)

  it('serves every pixel of the sensor, from the preview or a development', async () => {
    for (const name of ['small.dng', 'full.dng']) {
      const path = encodeURI(join(world.folder, name))
      assert.deepEqual(await size(`/local/${path}?mode=viewer&size=full`), { status: 200, type: 'image/jpeg', width: 1200, height: 800 }, name)
    }
    // Without the size the small preview still makes a screen-sized development.
    const screen = await size(`/local/${encodeURI(join(world.folder, 'small.dng'))}?mode=viewer`)
    assert.equal(screen.status, 200)
    assert.ok(Math.max(screen.width, screen.height) <= 2048)
  })

  it('asks at 100 % for the full-size picture only where the preview lacks pixels', async () => {
    const errors = collectPageErrors(page)
    const shown = () => page.locator('img.image').evaluate((i) => ({ src: i.currentSrc, width: i.naturalWidth, complete: i.complete }))
    const askedFull = (name) =>
      page.evaluate((n) => performance.getEntriesByType('resource').filter((e) => e.name.includes(n) && e.name.includes('size=full')).length, name)
    // The test before fetched these addresses itself.
    await page.evaluate(() => performance.clearResourceTimings())
    await page.locator('.thumbnail[data-position="1"]').click()
    await waitFor(async () => (await shown()).src.includes('full.dng') && (await shown()).complete, 'full.dng shown')
    await page.keyboard.press('c')
    await waitFor(async () => (await page.locator('.zoom-overlay').count()) > 0, 'zoomed in')
    // Past the longest the page waits for a frame's metadata: its preview
    // has every pixel, so the same picture is not fetched and decoded again.
    await page.waitForTimeout(2500)
    assert.equal(await askedFull('full.dng'), 0)
    // small.dng's preview is 160 px: the development at the sensor's size takes its place.
    await page.keyboard.press('z')
    await page.keyboard.press('ArrowRight')
    await waitFor(async () => (await shown()).src.includes('small.dng') && (await shown()).complete, 'small.dng shown')
    await page.keyboard.press('c')
    await waitFor(async () => {
      const s = await shown()
      return s.src.includes('small.dng') && s.src.includes('size=full') && s.width === 1200 && s
    }, 'the full-size picture of small.dng')
    assert.deepEqual(errors, [])
  })
})
