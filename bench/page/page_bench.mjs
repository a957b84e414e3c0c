// The page at 5,000 frames in headless Chromium: how soon the first screen
// of thumbnails is painted after the listing answer, the longest main-thread
// task while the right arrow is held through 200 frames, and frame times
// while the filmstrip's scrollbar is dragged from end to end.
//
//   node bench/page/page_bench.mjs [--frames N] [--page-only]
//
// By default it runs the real program (BRIVANTO_BIN, browser mode) on a
// generated folder of JPEGs. --page-only serves the built page with a
// stand-in backend that answers at once (one small JPEG for every image),
// which measures the page alone.
import { createServer } from 'node:http'
import { readFileSync } from 'node:fs'
import { dirname, extname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { execFileSync } from 'node:child_process'
import { launchBrowser, makeWorld, startServer } from '../../tests/e2e/harness.mjs'
import { makeJPEG, makeJPEGCopies } from '../../tests/e2e/fixtures.mjs'

const here = dirname(fileURLToPath(import.meta.url))
const args = process.argv.slice(2)
const frames = Number(args[args.indexOf('--frames') + 1]) || 5000
const pageOnly = args.includes('--page-only')
const load = () => readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')

// A camera-like JPEG: 3000x2000 with a 160x120 EXIF thumbnail (the frames
// of the folder are hard links to it).
function makeSource(dir) {
  const source = join(dir, 'source.jpg')
  const thumb = join(dir, 'thumb.jpg')
  makeJPEG(source, { width: 3000, height: 2000, text: 'Brivanto', color: '#3a5f7d' })
  makeJPEG(thumb, { width: 160, height: 120, text: 'B', color: '#3a5f7d' })
  execFileSync('exiftool', ['-q', '-overwrite_original', '-Make=Nikon', '-Model=Z 6', `-ThumbnailImage<=${thumb}`, source])
  return source
}

// The stand-in backend for --page-only.
function standInServer(files, thumbJPEG, viewJPEG) {
  const dist = join(here, '../../frontend/dist')
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.woff2': 'font/woff2' }
  const methods = {
    GetCopyXMP: () => true,
    GetShowAfterExport: () => false,
    GetAutoAdvanceAfterImageChange: () => false,
    GetShellInfo: () => ({ NativeMenu: false, NativeDialogs: true }),
    OpenFolderDialog: () => '/bench',
    ScanDateGroups: () => [],
    ListFiles: () => files,
    GetImageMetadata: () => ({ Width: 3000, Height: 2000, CameraMake: 'Nikon', CameraModel: 'Z 6', LensMake: '', LensModel: '', ISO: 0, Shutter: '', Aperture: '', FocalLength: 0, ExposureBias: '', CapturedAt: '0001-01-01T00:00:00Z' }),
  }
  const server = createServer((req, res) => {
    const url = new URL(req.url, 'http://x')
    if (url.pathname === '/api/events') {
      res.writeHead(200, { 'Content-Type': 'text/event-stream' })
      return
    }
    if (url.pathname.startsWith('/api/call/')) {
      let body = ''
      req.on('data', (d) => (body += d))
      req.on('end', () => {
        const fn = methods[url.pathname.slice(10)]
        res.writeHead(200, { 'Content-Type': 'application/json' })
        res.end(JSON.stringify({ result: fn ? fn(...JSON.parse(body || '[]')) : null }))
      })
      return
    }
    if (url.pathname.startsWith('/thumb/') || url.pathname.startsWith('/local/')) {
      res.writeHead(200, { 'Content-Type': 'image/jpeg', 'Cache-Control': 'max-age=31536000' })
      res.end(url.pathname.startsWith('/thumb/') ? thumbJPEG : viewJPEG)
      return
    }
    const p = url.pathname === '/' ? '/index.html' : url.pathname
    try {
      const body = readFileSync(join(dist, p))
      res.writeHead(200, { 'Content-Type': types[extname(p)] || 'application/octet-stream' })
      res.end(body)
    } catch {
      res.writeHead(404)
      res.end()
    }
  })
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)))
}

const world = makeWorld()
const folder = world.mkdir(world.home, 'Bench')
let server = null
let standIn = null
let url
try {
  const source = makeSource(world.root)
  if (pageOnly) {
    const files = Array.from({ length: frames }, (_, i) => {
      const name = `frame-${String(i + 1).padStart(5, '0')}.jpg`
      return { Path: `${folder}/${name}`, Name: name, Rating: 0, Label: '', HasCompanion: false }
    })
    // Thumbnails as the program makes them: 256 px wide.
    const thumb = join(world.root, 'thumb-256.jpg')
    makeJPEG(thumb, { width: 256, height: 171, text: 'B', color: '#3a5f7d' })
    standIn = await standInServer(files, readFileSync(thumb), readFileSync(source))
    url = `http://127.0.0.1:${standIn.address().port}/`
  } else {
    makeJPEGCopies(folder, frames, source, { link: true })
    server = await startServer(world)
    url = server.url
  }
  const context = await launchBrowser(world)
  const page = context.pages()[0] || (await context.newPage())
  await page.goto(url)
  await page.locator('.app[data-settings-loaded="true"]').waitFor({ timeout: 20000 })

  // Long tasks and the listing answer, recorded in the page.
  await page.evaluate(() => {
    window.__long = []
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) window.__long.push(e.duration)
    }).observe({ type: 'longtask' })
    window.__listed = 0
    const realFetch = window.fetch
    window.fetch = async (...a) => {
      const r = await realFetch(...a)
      if (String(a[0]).endsWith('/ListFiles')) {
        const body = await r.clone().json()
        window.__listed = performance.now()
        window.__frames = body.result.length
      }
      return r
    }
  })

  console.log(`page benchmark: ${frames} frames, ${pageOnly ? 'stand-in backend (page only)' : 'the real program'}; load ${load()}`)

  // 1. Listing answer -> every thumbnail in view painted.
  if (pageOnly) await page.keyboard.press('Control+o')
  else {
    await page.keyboard.press('Control+o')
    const chooser = page.locator('.folder-chooser')
    await chooser.waitFor({ timeout: 10000 })
    await chooser.locator('.folder-chooser__path').fill(folder)
    await chooser.locator('.folder-chooser__path').press('Enter')
    await page.waitForFunction((f) => document.querySelector('.folder-chooser__path')?.value === f, folder)
    await page.waitForTimeout(300)
    await chooser.getByRole('button', { name: 'Выбрать' }).click()
  }
  const firstScreen = await page.evaluate(
    () =>
      new Promise((resolve) => {
        const check = () => {
          if (window.__listed) {
            const strip = document.querySelector('.filmstrip')
            const inView = strip ? [...strip.querySelectorAll('.thumbnail[data-in-view]')] : []
            const imgs = inView.map((t) => t.querySelector('img'))
            if (inView.length > 0 && imgs.every((i) => i && i.complete && i.naturalWidth > 0)) {
              // Painted by the end of the next frame.
              requestAnimationFrame(() => setTimeout(() => resolve({ ms: performance.now() - window.__listed, inView: inView.length, frames: window.__frames })))
              return
            }
          }
          requestAnimationFrame(check)
        }
        check()
      }),
  )
  console.log(`first screen of thumbnails painted ${firstScreen.ms.toFixed(0)} ms after the listing answer (${firstScreen.inView} in view, ${firstScreen.frames} frames listed)`)
  const longAtLoad = await page.evaluate(() => window.__long.splice(0))
  console.log(`  long tasks while loading: ${longAtLoad.length}, longest ${Math.max(0, ...longAtLoad).toFixed(0)} ms`)
  await page.waitForTimeout(1000)

  // Frame gaps measured by a rAF loop in the page.
  const startFrames = () =>
    page.evaluate(() => {
      window.__gaps = []
      window.__long = []
      let last = performance.now()
      window.__framesOn = true
      const tick = (t) => {
        window.__gaps.push(t - last)
        last = t
        if (window.__framesOn) requestAnimationFrame(tick)
      }
      requestAnimationFrame(tick)
    })
  const stopFrames = () =>
    page.evaluate(() => {
      window.__framesOn = false
      const g = window.__gaps.slice(1).sort((a, b) => a - b)
      const q = (p) => g[Math.min(g.length - 1, Math.floor(p * g.length))] || 0
      return { frames: g.length, p50: q(0.5), p95: q(0.95), max: g.at(-1) || 0, long: window.__long.slice() }
    })
  const report = (what, r) =>
    console.log(
      `${what}: longest main-thread task ${r.long.length ? Math.max(...r.long).toFixed(0) + ' ms' : 'none over 50 ms'} (${r.long.length} over 50 ms); frame time p50 ${r.p50.toFixed(1)} ms, p95 ${r.p95.toFixed(1)} ms, max ${r.max.toFixed(1)} ms over ${r.frames} frames`,
    )

  // 2. Holding the right arrow through 200 frames (key repeat every 33 ms).
  await page.keyboard.press('Home')
  await page.waitForTimeout(500)
  await startFrames()
  for (let i = 0; i < 200; i++) {
    await page.keyboard.down('ArrowRight')
    await page.waitForTimeout(33)
  }
  await page.keyboard.up('ArrowRight')
  await page.waitForTimeout(500)
  const hold = await stopFrames()
  const selected = await page.locator('.thumbnail.selected').getAttribute('data-position')
  report(`holding → through 200 frames (now on frame ${selected})`, hold)

  // 3. Dragging the scrollbar thumb from one end to the other and back.
  const thumb = page.locator('.filmstrip-scrollbar__thumb')
  const track = await page.locator('.filmstrip-scrollbar').boundingBox()
  const box = await thumb.boundingBox()
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2)
  await page.mouse.down()
  await startFrames()
  for (const [from, to] of [
    [box.x + box.width / 2, track.x + track.width],
    [track.x + track.width, track.x],
  ]) {
    for (let s = 1; s <= 60; s++) {
      await page.mouse.move(from + ((to - from) * s) / 60, box.y + box.height / 2)
      await page.waitForTimeout(16)
    }
  }
  await page.mouse.up()
  await page.waitForTimeout(300)
  const drag = await stopFrames()
  const revealed = await page.locator('.thumbnail-img').count()
  report(`dragging the scrollbar end to end and back (${revealed} thumbnails revealed)`, drag)
  console.log(`load after: ${load()}`)
  await context.close()
} finally {
  await server?.stop()
  standIn?.close()
  world.remove()
}
