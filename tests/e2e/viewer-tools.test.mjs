// SPDX-License-Identifier: GPL-3.0-or-later
// The viewer's tools for judging a frame, in headless Chromium against the
// real program: 100 % at the pointer, the view kept from frame to frame,
// focus peaking, the histogram and the clipping overlay.
import { after, before, describe, it } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { join } from 'node:path'
import { artifacts, collectPageErrors, endRun, launchBrowser, makeWorld, pollUntil, startServer } from './harness.mjs'

// A detailed picture: fine checks and text, sharp to the pixel; `blur`
// softens it as a missed focus would.
function makeDetailed(path, { width, height, blur = 0 }) {
  const args = ['-size', `${width}x${height}`, 'pattern:checkerboard', '-fill', '#202020', '-pointsize', '90']
  args.push('-gravity', 'center', '-annotate', '+0+0', 'BRIVANTO')
  if (blur) args.push('-blur', `0x${blur}`)
  args.push('-quality', '92', path)
  execFileSync('convert', args)
}

// Thirds: pure white, pure black, mid grey (a PNG keeps them exact).
function makeClipped(path) {
  execFileSync('convert', [
    '-size', '300x200', 'xc:#ffffff', '-size', '300x200', 'xc:#000000', '-size', '300x200', 'xc:#808080',
    '+append', path,
  ])
}

describe('judging a frame in the viewer', () => {
  let world, server, context, page, folder
  let consoleErrors = []

  before(async () => {
    world = makeWorld()
    folder = world.mkdir(world.home, 'Burst')
    makeDetailed(join(folder, '01_sharp.jpg'), { width: 1600, height: 1066 })
    makeDetailed(join(folder, '02_soft.jpg'), { width: 1600, height: 1066, blur: 4 })
    makeDetailed(join(folder, '03_portrait.jpg'), { width: 900, height: 1350 })
    makeClipped(join(folder, '04_clipped.png'))
    // Detail in the top half only: a mask upside down shows at once.
    execFileSync('convert', [
      '-size', '800x300', 'pattern:checkerboard', '-size', '800x300', 'xc:#808080', '-append', '-quality', '92',
      join(folder, '05_top.jpg'),
    ])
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

  const waitFor = (fn, what, timeout = 8000) => pollUntil(fn, what, timeout)

  const settingsFile = () => world.readSettings()
  const zoom = async () => Number(await page.locator('.app').getAttribute('data-zoom'))

  // The shown picture as its transform places it: natural size, its fit in
  // the element, the cell's centre on screen, pan from the style and the
  // zoom the root holds (the style's figures are rounded to six digits).
  function view() {
    return page.evaluate(() => {
      const rootZoom = Number(document.querySelector('.app').dataset.zoom)
      const img = document.querySelector('img.image')
      const cell = img.closest('.image-item').getBoundingClientRect()
      const s = Math.min(img.offsetWidth / img.naturalWidth, img.offsetHeight / img.naturalHeight)
      const m = /translate\(([-\d.e]+)px, ([-\d.e]+)px\) scale\(([-\d.e]+)\)/.exec(img.style.transform || '')
      return {
        src: img.getAttribute('src'),
        complete: img.complete && img.naturalWidth > 0,
        naturalWidth: img.naturalWidth,
        fit: { width: img.naturalWidth * s, height: img.naturalHeight * s },
        centre: { x: cell.left + cell.width / 2, y: cell.top + cell.height / 2 },
        pan: m ? { x: Number(m[1]), y: Number(m[2]) } : { x: 0, y: 0 },
        zoom: m ? rootZoom : 1,
        styleZoom: m ? Number(m[3]) : 1,
        dpr: window.devicePixelRatio,
        transform: img.style.transform,
      }
    })
  }
  // Picture fraction under a screen point, and full pixels per device pixel.
  const fractionAt = (v, x, y) => ({
    u: 0.5 + (x - v.centre.x - v.pan.x) / (v.zoom * v.fit.width),
    v: 0.5 + (y - v.centre.y - v.pan.y) / (v.zoom * v.fit.height),
  })
  const scaleOf = (v) => (v.zoom * v.fit.width * v.dpr) / v.naturalWidth

  async function select(position, name) {
    await page.locator(`.thumbnail[data-position="${position}"]`).click()
    await waitFor(async () => {
      const v = await view()
      return v.complete && v.src.includes(name) && v
    }, `frame ${name} shown`)
  }

  it('goes to 100 % at the pointer and back, by key and by the middle button', async () => {
    await select(1, '01_sharp.jpg')
    const before = await view()
    assert.equal(before.zoom, 1)
    const at = { x: before.centre.x + 150, y: before.centre.y - 80 }
    const under = fractionAt(before, at.x, at.y)
    await page.mouse.move(at.x, at.y)
    await page.keyboard.press('c')
    await waitFor(async () => (await zoom()) !== 1, 'the zoom change')
    const actual = await view()
    assert.ok(Math.abs(scaleOf(actual) - 1) < 1e-5, `scale ${scaleOf(actual)}`)
    const still = fractionAt(actual, at.x, at.y)
    assert.ok(Math.abs(still.u - under.u) < 1e-5 && Math.abs(still.v - under.v) < 1e-5, JSON.stringify({ under, still }))
    assert.equal(await page.locator('.zoom-overlay').textContent(), '100 %')
    assert.equal(await page.locator('.view-tools__actual').getAttribute('aria-pressed'), 'true')

    await page.keyboard.press('c')
    await waitFor(async () => (await zoom()) === 1, 'back to fit')
    assert.equal(await page.locator('.zoom-overlay').count(), 0)

    // The middle button, elsewhere on the picture.
    const other = { x: before.centre.x - 200, y: before.centre.y + 60 }
    const under2 = fractionAt(await view(), other.x, other.y)
    await page.mouse.move(other.x, other.y)
    await page.mouse.down({ button: 'middle' })
    await page.mouse.up({ button: 'middle' })
    await waitFor(async () => (await zoom()) !== 1, 'the middle button zoom')
    const actual2 = await view()
    assert.ok(Math.abs(scaleOf(actual2) - 1) < 1e-5)
    const still2 = fractionAt(actual2, other.x, other.y)
    assert.ok(Math.abs(still2.u - under2.u) < 1e-5 && Math.abs(still2.v - under2.v) < 1e-5)
  })

  it('keeps zoom and point of interest across → and lets go once switched off', async () => {
    assert.equal(await page.locator('.app').getAttribute('data-keep-zoom'), 'true')
    const first = await view()
    assert.notEqual(first.zoom, 1, 'still at 100 % from the last test')
    const centreOf = (v) => fractionAt(v, v.centre.x, v.centre.y)
    const interest = centreOf(first)

    // Zoomed in, the next frame's picture (a JPEG is shown whole) is fetched
    // before the key.
    await waitFor(
      () =>
        page.evaluate(() =>
          performance.getEntriesByType('resource').some((e) => e.name.includes('02_soft.jpg?mode=viewer')),
        ),
      "the next frame's picture readied",
    )

    // The next frame, same size: the same view.
    await page.keyboard.press('ArrowRight')
    const second = await waitFor(async () => {
      const v = await view()
      return v.complete && v.src.includes('02_soft') && Math.abs(scaleOf(v) - 1) < 1e-5 && v
    }, 'the soft frame at 100 %')
    const c2 = centreOf(second)
    assert.ok(Math.abs(c2.u - interest.u) < 1e-5 && Math.abs(c2.v - interest.v) < 1e-5, JSON.stringify({ interest, c2 }))

    // A portrait frame: still 100 %, the same fraction at the centre.
    await page.keyboard.press('ArrowRight')
    const third = await waitFor(async () => {
      const v = await view()
      return v.complete && v.src.includes('03_portrait') && Math.abs(scaleOf(v) - 1) < 1e-5 && v
    }, 'the portrait frame at 100 %')
    const c3 = centreOf(third)
    assert.ok(Math.abs(c3.u - interest.u) < 1e-5 && Math.abs(c3.v - interest.v) < 1e-5, JSON.stringify({ interest, c3 }))
    assert.notEqual(third.zoom, second.zoom)

    // Switched off (and stored): the next frame comes whole.
    await page.keyboard.press('l')
    await waitFor(async () => (await page.locator('.app').getAttribute('data-keep-zoom')) === 'false', 'the switch off')
    await waitFor(() => settingsFile().keepZoomBetweenFrames === false, 'the switch stored')
    await page.keyboard.press('ArrowLeft')
    await waitFor(async () => (await zoom()) === 1 && (await view()).src.includes('02_soft'), 'the soft frame at fit')
    await page.locator('.view-tools__keep').click()
    await waitFor(() => settingsFile().keepZoomBetweenFrames === true, 'the switch on again')
  })

  // Share of the overlay's pixels that are painted (read back by drawing
  // the overlay canvas into one of the page's own).
  const paintedShare = (selector, from = 0, to = 1) =>
    page.evaluate(([sel, from, to]) => {
      const c = document.querySelector(sel)
      const copy = document.createElement('canvas')
      copy.width = c.width
      copy.height = c.height
      const ctx = copy.getContext('2d')
      ctx.drawImage(c, 0, 0)
      const top = Math.floor(c.height * from)
      const rows = Math.max(1, Math.floor(c.height * to) - top)
      const d = ctx.getImageData(0, top, c.width, rows).data
      let n = 0
      for (let p = 3; p < d.length; p += 4) if (d[p] > 0) n++
      return n / (c.width * rows)
    }, [selector, from, to])

  it('paints the in-focus edges, more on the sharp frame, and follows a pan', async () => {
    const overlay = page.locator('canvas.image-overlay--peaking')
    await select(2, '02_soft.jpg')
    await page.keyboard.press('f')
    await overlay.waitFor({ state: 'visible' })
    const soft = await paintedShare('canvas.image-overlay--peaking')
    await select(1, '01_sharp.jpg')
    await waitFor(async () => (await overlay.isVisible()) && (await paintedShare('canvas.image-overlay--peaking')) > 0, 'the sharp frame painted')
    const sharp = await paintedShare('canvas.image-overlay--peaking')
    assert.ok(sharp > 0.02 && sharp > soft * 5, JSON.stringify({ sharp, soft }))
    assert.match((await overlay.getAttribute('data-engine')) || '', /^(webgl|worker)$/)

    // The mask lies the right way up over its picture.
    await select(5, '05_top.jpg')
    await waitFor(async () => (await overlay.isVisible()) && (await paintedShare('canvas.image-overlay--peaking', 0, 0.45)) > 0, 'the top-detail frame painted')
    const upper = await paintedShare('canvas.image-overlay--peaking', 0, 0.45)
    const lower = await paintedShare('canvas.image-overlay--peaking', 0.55, 1)
    assert.ok(upper > 0.02 && lower < upper / 20, JSON.stringify({ upper, lower }))
    await select(1, '01_sharp.jpg')
    await waitFor(async () => (await paintedShare('canvas.image-overlay--peaking')) > 0.02, 'the sharp frame painted again')

    // Zoom in and drag: the overlay carries the picture's own transform.
    await page.keyboard.press('+')
    const v = await view()
    await page.mouse.move(v.centre.x, v.centre.y)
    await page.mouse.down()
    await page.mouse.move(v.centre.x + 120, v.centre.y + 70, { steps: 4 })
    await page.mouse.up()
    const moved = await view()
    assert.notEqual(moved.transform, v.transform)
    assert.equal(await overlay.evaluate((c) => c.style.transform), moved.transform)

    // At 100 % the mask covers the part in view and a margin (the 1600 px
    // width whole, about 900 of the 1066 rows): a pan down past the margin
    // brings the mask of the top part, still painted.
    await page.keyboard.press('z')
    await waitFor(async () => (await zoom()) === 1, 'back to fit')
    const fit = await view()
    await page.mouse.move(fit.centre.x, fit.centre.y)
    await page.keyboard.press('c')
    await waitFor(async () => (await page.locator('.zoom-overlay').count()) && (await page.locator('.zoom-overlay').textContent()) === '100 %', '100 %')
    const placed = () => overlay.evaluate((c) => `${c.style.top} ${c.style.height}`)
    // At fit the mask began at the picture's top edge (0px); the one of the centre begins lower.
    const near = await waitFor(async () => {
      const p = await placed()
      return (await overlay.isVisible()) && !p.startsWith('0px') && p
    }, 'the mask of the centre')
    await page.mouse.down()
    await page.mouse.move(fit.centre.x, fit.centre.y + 250, { steps: 6 })
    await page.mouse.up()
    await waitFor(async () => (await placed()) !== near && (await paintedShare('canvas.image-overlay--peaking')) > 0.02, 'the mask of the panned view')
    assert.equal(await overlay.evaluate((c) => c.style.transform), (await view()).transform)
    await page.keyboard.press('z')
    await page.keyboard.press('f')
    await overlay.waitFor({ state: 'hidden' })
  })

  it('shows the histogram with the clipped shares, and the clipping overlay', async () => {
    await select(4, '04_clipped.png')
    await page.keyboard.press('h')
    const panel = page.locator('.histogram-panel')
    await panel.waitFor()
    await waitFor(async () => (await panel.getAttribute('data-source')) === 'jpeg', 'the histogram read')
    assert.equal(await panel.locator('.histogram-panel__source').textContent(), 'JPEG')
    const share = async (cls) => Number((await panel.locator(cls).textContent()).replace(/[^\d,]/g, '').replace(',', '.'))
    // A third white, a third black (less the columns a smaller copy blends).
    assert.ok(Math.abs((await share('.histogram-panel__high')) - 33.3) <= 0.5, await panel.innerText())
    assert.ok(Math.abs((await share('.histogram-panel__low')) - 33.3) <= 0.5, await panel.innerText())
    await waitFor(() => settingsFile().showHistogram === true, 'the histogram switch stored')

    await page.keyboard.press('k')
    const overlay = page.locator('canvas.image-overlay--clipping')
    await overlay.waitFor({ state: 'visible' })
    const colours = await overlay.evaluate((c) => {
      const copy = document.createElement('canvas')
      copy.width = c.width
      copy.height = c.height
      const ctx = copy.getContext('2d')
      ctx.drawImage(c, 0, 0)
      const at = (fx) => [...ctx.getImageData(Math.floor(c.width * fx), Math.floor(c.height / 2), 1, 1).data]
      return { white: at(1 / 6), black: at(1 / 2), grey: at(5 / 6) }
    })
    assert.deepEqual(colours.white, [255, 32, 64, 255])
    assert.deepEqual(colours.black, [40, 110, 255, 255])
    assert.equal(colours.grey[3], 0)
    await page.keyboard.press('k')
    await overlay.waitFor({ state: 'hidden' })
  })

  it('looks right with peaking and the histogram on', async () => {
    await select(1, '01_sharp.jpg')
    await page.keyboard.press('f')
    await page.locator('canvas.image-overlay--peaking').waitFor({ state: 'visible' })
    await waitFor(async () => (await page.locator('.histogram-panel').getAttribute('data-source')) === 'jpeg', 'the histogram')
    await page.screenshot({ path: join(artifacts, 'viewer-peaking-histogram.png') })
    assert.deepEqual(consoleErrors, [])
  })
})
