// SPDX-License-Identifier: GPL-3.0-or-later
// Culling a folder in headless Chromium against the real program: listing,
// the strip, selection, keys, marks on disk, zoom, grid and metadata.
import { after, before, describe, it } from 'node:test'
import assert from 'node:assert/strict'
import { copyFileSync } from 'node:fs'
import { join } from 'node:path'
import { artifacts, collectPageErrors, endRun, launchBrowser, makeWorld, pollUntil, startServer } from './harness.mjs'
import { makeDNG, makeJPEG, readSidecar, writeCameraExif, writeSidecar } from './fixtures.mjs'

const COLORS = ['#3a5f7d', '#7d3a3a', '#3a7d4a', '#7d6a3a', '#5a3a7d', '#3a7d7a']
// The frames in folder order, by 1-based position.
const nameAt = (p) => (p <= 30 ? `${String(p).padStart(2, '0')}.jpg` : ['31 #1?.jpg', '32_pair.dng', '33_render.dng'][p - 31])

describe('culling a folder', () => {
  let world, server, context, page, folder, cdp
  const calls = [] // [method, args] of every bound call the page made
  const thumbRequests = new Set()
  let consoleErrors = []

  before(async () => {
    world = makeWorld()
    folder = world.mkdir(world.home, 'Shoot')
    // 01: a JPEG with a camera's EXIF; 02-12 distinct pictures; 13-30 copies.
    for (let i = 1; i <= 12; i++) {
      makeJPEG(join(folder, `${String(i).padStart(2, '0')}.jpg`), { text: String(i), color: COLORS[i % COLORS.length] })
    }
    writeCameraExif(join(folder, '01.jpg'))
    for (let i = 13; i <= 30; i++) copyFileSync(join(folder, '02.jpg'), join(folder, `${i}.jpg`))
    // 03 already marked by other software.
    writeSidecar(join(folder, '03.xmp'), 4, 'Green')
    // A name that needs escaping in a URL.
    copyFileSync(join(folder, '04.jpg'), join(folder, '31 #1?.jpg'))
    // A RAW+JPEG pair, and a RAW whose small preview needs a render.
    makeDNG(join(folder, '32_pair.dng'), 160, 120)
    makeJPEG(join(folder, '32_pair.jpg'), { text: 'pair', color: '#555' })
    makeDNG(join(folder, '33_render.dng'), 160, 120)

    server = await startServer(world)
    context = await launchBrowser(world)
    page = context.pages()[0] || (await context.newPage())
    page.on('request', (r) => {
      const url = new URL(r.url())
      if (url.pathname.startsWith('/api/call/')) calls.push([url.pathname.slice(10), JSON.parse(r.postData() || '[]')])
      if (url.pathname.startsWith('/thumb/')) thumbRequests.add(decodeURIComponent(url.pathname.slice(7)))
    })
    consoleErrors = collectPageErrors(page)
    await page.goto(server.url)
    await page.locator('.app[data-settings-loaded="true"]').waitFor({ timeout: 10000 })
    cdp = await context.newCDPSession(page)
    // The checks on loaded pictures need image URLs answered.
    const status = await page.evaluate((u) => fetch(u).then((r) => r.status), `/thumb/${path('02.jpg')}`)
    assert.equal(status, 200, 'a thumbnail URL must answer')
  })

  after(async () => {
    const ended = await endRun({ context, server, world })
    assert.deepEqual(ended, { code: 0, signal: null })
    assert.doesNotMatch(server.stderr, /AddressSanitizer|LeakSanitizer|runtime error:/)
  })

  const callsOf = (method) => calls.filter(([m]) => m === method).map(([, args]) => args)
  const selectedPositions = () => page.locator('.thumbnail.selected').evaluateAll((els) => els.map((e) => Number(e.dataset.position)))
  const thumb = (position) => page.locator(`.thumbnail[data-position="${position}"]`)
  // Only thumbnails near the view have elements: scroll one into the middle
  // of the strip before using it.
  async function showThumb(position) {
    await page.locator('.filmstrip').evaluate((strip, p) => {
      strip.scrollLeft = (p - 1) * 138 + 64 - strip.clientWidth / 2
    }, position)
    await thumb(position).waitFor()
  }
  const shot = (name) => page.screenshot({ path: join(artifacts, `${name}.png`) })
  const path = (name) => join(folder, name)

  // A key of a Russian layout: Playwright knows US keys only, so the key
  // event goes through the DevTools protocol with the physical key's code.
  const russian = { к: 'KeyR', н: 'KeyY', п: 'KeyG', и: 'KeyB', з: 'KeyP', ц: 'KeyW', ч: 'KeyX', ш: 'KeyI' }
  async function press(key) {
    if (!russian[key]) return page.keyboard.press(key)
    const code = russian[key]
    const keyCode = code.charCodeAt(3)
    await cdp.send('Input.dispatchKeyEvent', { type: 'keyDown', key, code, text: key, windowsVirtualKeyCode: keyCode })
    await cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', key, code, windowsVirtualKeyCode: keyCode })
  }

  const waitFor = (fn, what, timeout = 5000) => pollUntil(fn, what, timeout)

  async function sidecarBecomes(name, want) {
    await waitFor(() => {
      const got = readSidecar(path(name))
      return got && got.rating === want.rating && got.label === want.label
    }, `${name} to hold ${JSON.stringify(want)} (has ${JSON.stringify(readSidecar(path(name)))})`)
  }

  it('opens the folder through the page chooser with the reading overlay and the counts', async () => {
    // Remember whether the reading overlay showed, however short the listing.
    await page.evaluate(() => {
      window.__overlayTitles = []
      new MutationObserver(() => {
        const t = document.querySelector('.list-progress-overlay .export-modal__title')
        if (t) window.__overlayTitles.push(t.textContent)
      }).observe(document.body, { childList: true, subtree: true })
    })
    await page.keyboard.press('Control+o')
    const chooser = page.locator('.folder-chooser')
    await chooser.waitFor({ timeout: 10000 })
    await chooser.locator('.folder-chooser__path').fill(folder)
    await chooser.locator('.folder-chooser__path').press('Enter')
    await waitFor(async () => (await chooser.locator('.folder-chooser__path').inputValue()) === folder && !(await chooser.locator('.folder-chooser__list--busy').count()), 'the chooser to list the folder')
    await chooser.getByRole('button', { name: 'Выбрать' }).click()

    await page.locator('.filmstrip-panel__count').waitFor({ timeout: 20000 })
    await page.locator('.list-progress-overlay').waitFor({ state: 'detached' })
    assert.ok((await page.evaluate(() => window.__overlayTitles)).includes('Чтение папки…'))
    assert.equal(await page.locator('.filmstrip-panel__count').textContent(), '33 кадра')
    assert.equal(await page.locator('.bc').getAttribute('title'), folder)
    assert.equal((await page.locator('.bc__count').textContent()).trim(), '33 кадра')
    // Nothing selected: the viewer shows nothing, not the empty state.
    assert.equal(await page.locator('.no-images').count(), 0)
    assert.equal(await page.locator('.grid-container').count(), 0)

    // Marks of other software show; the pair is one frame with its tag.
    assert.equal(await thumb(3).locator('.thumbnail-rating').getAttribute('aria-label'), 'Рейтинг: 4')
    assert.equal(await thumb(3).locator('.thumbnail-label--green').getAttribute('aria-label'), 'Цветовая метка: зелёная')
  })

  it('asks for thumbnails near the view only, and pre-generates exactly those', async () => {
    const revealed = await waitFor(async () => {
      const n = await page.locator('.thumbnail-img').count()
      return n > 0 ? n : 0
    }, 'thumbnails')
    // 1280 px window: about nine thumbnails in view and four more within 512 px.
    assert.ok(revealed >= 9 && revealed < 20, `revealed ${revealed}`)
    // Only the thumbnails near the view have elements; those not revealed show the skeleton.
    const elements = await page.locator('.thumbnail').count()
    assert.ok(elements < 33, `${elements} elements`)
    assert.equal(await page.locator('.thumbnail-skeleton').count(), elements - revealed)
    const positions = await page.locator('.thumbnail:has(.thumbnail-img)').evaluateAll((els) => els.map((e) => Number(e.dataset.position)))
    assert.deepEqual(positions, Array.from({ length: revealed }, (_, i) => i + 1))
    const pregen = callsOf('PreGenerateThumbs').flatMap(([paths]) => paths)
    assert.deepEqual(pregen, positions.map((p) => path(nameAt(p))))
    await waitFor(async () => {
      const loaded = await page.locator('.thumbnail-img').evaluateAll((els) => els.filter((e) => e.complete && e.naturalWidth > 0).length)
      return loaded === revealed
    }, 'revealed thumbnails to load')
    for (const p of pregen) assert.ok(thumbRequests.has(p), `no /thumb/ request for ${p}`)
  })

  it('selects by click, Cmd-click and Shift-click; the export menu item follows', async () => {
    const before = callsOf('SetExportMenuEnabled').length
    await thumb(2).click()
    await thumb(4).click({ modifiers: ['Shift'] })
    assert.deepEqual(await selectedPositions(), [2, 3, 4])
    await page.locator('.grid-container--multi .image-item').nth(2).waitFor()
    assert.equal(await page.locator('.filmstrip-panel__viewer-count').textContent(), '3 показано в сетке')
    await waitFor(async () => (await page.locator('.render-progress').count()) === 0, 'grid images to load')
    await shot('grid-3')

    await thumb(3).click({ modifiers: ['Meta'] })
    assert.deepEqual(await selectedPositions(), [2, 4])
    await page.locator('.grid-container:not(.grid-container--multi) .image-item').nth(1).waitFor()
    await waitFor(async () => (await page.locator('.render-progress').count()) === 0, 'pair to load')
    await shot('pair')

    await thumb(2).click({ modifiers: ['Control'] })
    await thumb(4).click({ modifiers: ['Control'] })
    assert.deepEqual(await selectedPositions(), [])
    await waitFor(() => callsOf('SetExportMenuEnabled').length - before === 5, 'export menu calls')
    assert.deepEqual(callsOf('SetExportMenuEnabled').slice(before), [[true], [true], [true], [true], [false]])
  })

  it('steps with arrows, Space, Home and End, revealing what the strip scrolls past', async () => {
    await page.keyboard.press('Home')
    assert.deepEqual(await selectedPositions(), [1])
    await page.keyboard.press('ArrowRight')
    await page.keyboard.press('Space')
    assert.deepEqual(await selectedPositions(), [3])
    await page.keyboard.press('ArrowLeft')
    assert.deepEqual(await selectedPositions(), [2])
    assert.equal(await page.locator('.selected-filename').textContent(), '02.jpg')

    await page.keyboard.press('End')
    await waitFor(async () => (await selectedPositions()).join() === '33', 'the last frame selected')
    // After the smooth scroll the thumbnails at the end are revealed too.
    await waitFor(async () => (await thumb(33).locator('.thumbnail-img').count()) === 1, 'the last thumbnail')
    await waitFor(async () => (await thumb(22).locator('.thumbnail-img').count()) === 1, 'thumbnails near the end')
    // The pair is one frame with its tag.
    assert.equal(await thumb(32).locator('.thumbnail-companion').textContent(), 'RAW+JPG')
    const scrolled = await page.locator('.filmstrip').evaluate((s) => s.scrollLeft)
    assert.ok(scrolled > 0)
    // The RAW that needed a render is shown from its rendering.
    assert.match(await page.locator('img.image').getAttribute('src'), /^\/local\/.*33_render\.dng\?mode=viewer$/)
    await waitFor(() => page.locator('img.image').evaluate((img) => img.complete && img.naturalWidth > 0), 'the rendered RAW')
  })

  it('shows a JPEG with its metadata and escapes odd file names in image URLs', async () => {
    await page.keyboard.press('Home')
    const overlay = page.locator('.metadata-overlay')
    await overlay.waitFor()
    const text = await overlay.innerText()
    assert.match(text, /Nikon · Z 6 · NIKKOR Z 35mm f\/1\.8 S/)
    assert.match(text, /35mm · f\/2\.8 · 1\/250 s · ISO 400/)
    assert.match(text, /600 x 400/)
    assert.equal(await overlay.locator('.exposure-date').textContent(), '01.05.2024 10:20:30')
    await waitFor(async () => (await page.locator('.render-progress').count()) === 0, 'the frame to load')
    await shot('one-frame')
    await page.keyboard.press('i')
    assert.equal(await page.locator('.metadata-overlay').count(), 0)
    await press('ш')
    await overlay.waitFor()

    await showThumb(31)
    await thumb(31).click()
    assert.equal(await page.locator("img.image").getAttribute("src"), `/local/${folder}/31%20%231%3F.jpg?mode=viewer`)
    await waitFor(() => page.locator('img.image').evaluate((img) => img.complete && img.naturalWidth > 0), 'the escaped file')
  })

  it('marks with keys and Russian-layout keys; the badges change at once and the sidecars on disk follow', async () => {
    await page.keyboard.press('Home') // 01.jpg, no sidecar yet
    await page.keyboard.press('3')
    assert.equal(await thumb(1).locator('.thumbnail-rating').getAttribute('aria-label'), 'Рейтинг: 3')
    assert.equal(await page.locator('.star.rated').count(), 3)
    await sidecarBecomes('01.xmp', { rating: 3, label: '' })
    await press('к') // r on a Russian layout
    assert.equal(await thumb(1).locator('.thumbnail-label--red').count(), 1)
    await sidecarBecomes('01.xmp', { rating: 3, label: 'Red' })

    // Reject: cross, no label, both saved at once; then restore.
    await page.keyboard.press('x')
    assert.equal(await thumb(1).locator('.thumbnail-rejected').textContent(), '×')
    assert.equal(await thumb(1).locator('.thumbnail-label').count(), 0)
    await sidecarBecomes('01.xmp', { rating: -1, label: '' })
    await press('ч')
    await sidecarBecomes('01.xmp', { rating: 3, label: 'Red' })

    // A rejected and labelled frame, for the screenshot.
    await page.keyboard.press('x')
    await page.keyboard.press('g')
    assert.equal(await thumb(1).locator('.thumbnail-label--with-reject').count(), 1)
    await sidecarBecomes('01.xmp', { rating: -1, label: 'Green' })
    // The strip has followed the selection back to its start.
    await waitFor(() => thumb(1).evaluate((el) => { const strip = el.closest('.filmstrip'); return el.offsetLeft + el.offsetWidth <= strip.scrollLeft + strip.clientWidth && el.offsetLeft >= strip.scrollLeft }), 'the first thumbnail in view')
    await page.mouse.move(640, 300)
    await shot('rejected-labelled')

    // Held keys: many saves of one frame, the last one wins on disk.
    for (const k of ['1', '2', '3', '4', '5', '0', '5', 'y', 'b', 'p', 'з', 'и']) await press(k)
    assert.equal(await thumb(1).locator('.thumbnail-rating').getAttribute('aria-label'), 'Рейтинг: 5')
    assert.equal(await thumb(1).locator('.thumbnail-label--blue').count(), 1)
    await sidecarBecomes('01.xmp', { rating: 5, label: 'Blue' })
    await page.keyboard.press('w')
    await sidecarBecomes('01.xmp', { rating: 5, label: '' })
    await press('ц') // nothing left to clear: still saved
    await page.keyboard.press('0')
    await sidecarBecomes('01.xmp', { rating: 0, label: '' })

    // A RAW+JPEG pair: one sidecar for both files.
    await showThumb(32)
    await thumb(32).click()
    await page.keyboard.press('4')
    await press('п')
    await sidecarBecomes('32_pair.xmp', { rating: 4, label: 'Green' })

    // Several frames at once, from the toolbar.
    await showThumb(5)
    await thumb(5).click()
    await thumb(7).click({ modifiers: ['Shift'] })
    await page.locator('.star[data-star="2"]').click()
    await page.locator('.color-dot.purple').click()
    for (const n of ['05', '06', '07']) await sidecarBecomes(`${n}.xmp`, { rating: 2, label: 'Purple' })
    await page.locator('.reject-button').click()
    for (const n of ['05', '06', '07']) await sidecarBecomes(`${n}.xmp`, { rating: -1, label: '' })
    await page.locator('.reject-button').click()
    for (const n of ['05', '06', '07']) await sidecarBecomes(`${n}.xmp`, { rating: 2, label: 'Purple' })
  })

  it('moves on after a mark when auto-advance is on', async () => {
    await page.locator('.filmstrip-panel__settings').click()
    const option = page.getByLabel('Переходить к следующему кадру после оценки')
    await option.check()
    await waitFor(() => callsOf('SetAutoAdvanceAfterImageChange').some(([v]) => v === true), 'the setting saved')
    await page.mouse.click(640, 200) // a press outside closes the pop-up
    await page.locator('.filmstrip-settings__popup').waitFor({ state: 'detached' })
    await thumb(10).click()
    await page.keyboard.press('1')
    assert.deepEqual(await selectedPositions(), [11])
    await page.keyboard.press('End')
    await page.keyboard.press('2')
    await waitFor(async () => (await selectedPositions()).join() === '33', 'the last frame selected')
    await sidecarBecomes('10.xmp', { rating: 1, label: '' })
    await page.locator('.filmstrip-panel__settings').click()
    await option.uncheck()
    await page.mouse.click(640, 200)
  })

  it('zooms with keys, the wheel and double click, and shows the help panel', async () => {
    await showThumb(12)
    await thumb(12).click()
    const image = page.locator('img.image')
    const zoomLabel = () => page.locator('.zoom-overlay').textContent()
    // The label gives full pixels per device pixel at the zoom (a factor
    // of the fit) the root holds.
    const labelAt = (z) =>
      image.evaluate((img, z) => {
        const s = Math.min(img.offsetWidth / img.naturalWidth, img.offsetHeight / img.naturalHeight)
        return `${Math.round(z * s * window.devicePixelRatio * 100)} %`
      }, z)
    const zoomIs = async (z) => Number(await page.locator('.app').getAttribute('data-zoom')) === z && (await zoomLabel()) === (await labelAt(z))
    await page.keyboard.press('+')
    assert.ok(await zoomIs(2), await zoomLabel())
    await image.hover()
    await page.mouse.wheel(0, -100)
    await waitFor(() => zoomIs(3), 'wheel zoom')
    await image.dblclick()
    assert.ok(await zoomIs(4))
    await page.keyboard.press('-')
    assert.ok(await zoomIs(2))
    await page.keyboard.press('z')
    assert.equal(await page.locator('.zoom-overlay').count(), 0)
    await page.keyboard.press('z')
    assert.ok(await zoomIs(2))
    await page.keyboard.press('z')

    await page.keyboard.press('Shift+Slash')
    const help = page.getByRole('dialog', { name: 'Горячие клавиши' })
    await help.waitFor()
    assert.match(await help.innerText(), /Перейти к следующей фотографии/)
    await shot('help')
    await page.keyboard.press('Shift+Slash')
    await help.waitFor({ state: 'detached' })
  })

  it('lays out twelve frames in a grid of square cells', async () => {
    await showThumb(1)
    await thumb(1).click()
    await thumb(12).click({ modifiers: ['Shift'] })
    const grid = page.locator('.grid-container--multi')
    await waitFor(async () => (await grid.locator('.image-item').count()) === 12, 'twelve cells')
    const layout = await grid.evaluate((g) => ({
      columns: getComputedStyle(g).getPropertyValue('--grid-columns'),
      cells: [...g.querySelectorAll('.image-item')].map((c) => [Math.round(c.offsetWidth), Math.round(c.offsetHeight)]),
      width: g.clientWidth,
      height: g.clientHeight,
    }))
    const columns = Number(layout.columns)
    assert.equal(columns, Math.min(12, Math.ceil(Math.sqrt((12 * layout.width) / layout.height))))
    for (const [w, h] of layout.cells) assert.equal(w, h)
    await waitFor(async () => (await page.locator('.render-progress').count()) === 0, 'grid images to load')
    await shot('grid-12')
    // Frames without EXIF have no metadata, which the page logs as it should.
    const noExif = (m) => m.startsWith(`Не удалось загрузить метаданные для ${folder}/`) && !m.includes('/01.jpg:')
    assert.deepEqual(consoleErrors.filter((m) => !noExif(m)), [])
  })
})
