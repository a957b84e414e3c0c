// SPDX-License-Identifier: GPL-3.0-or-later
// Steps through 24 MP frames at 100 % with the zoom kept, focus peaking and
// the histogram on, in headless Chromium, and prints for every step: the
// page's main-thread tasks over 50 ms of CPU (from a Chromium trace of that
// step), when the next frame's full-size picture was painted (Element
// Timing) and when its peaking mask was shown, both from the key press.
// Three passes: → over frames not seen yet, ← back over them and → again
// (the pictures are then in the browser's cache). Then the same for DNGs
// whose embedded preview is full size. Needs BRIVANTO_BIN; the DNGs need
// thumb_bench beside it (BRIVANTO_BENCH=ON) or BENCH_THUMB_BENCH.
//
//   BRIVANTO_BIN=build-bench/src/brivanto node bench/page/viewer_tools_bench.mjs
//
// BENCH_TOOLS=0: the same steps with every tool off (=peaking, =histogram:
// that one alone); BENCH_DETAIL=1: what the
// longest tasks of each step spent their time on (=gc: the collections, with
// what set them off; add BENCH_CATEGORIES=v8,disabled-by-default-v8.gc, and
// BENCH_GC_FULL=1 for their whole records); BENCH_FRAMES=jpeg|dng: one
// kind only, =control: the browser alone showing the same pictures in a
// plain page, for its own share; BENCH_PACE=ms: a key this long after the one before, as a
// photographer judging each frame for a while would press it (by default
// 500 ms after the picture and mask are in; never before they are).
import { execFileSync } from 'node:child_process'
import { copyFileSync, existsSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { dirname, join, resolve } from 'node:path'
import { CHROMIUM_FLAGS, chromium, makeWorld, startServer } from '../../tests/e2e/harness.mjs'
import { traceStart, traceStop } from './trace.mjs'

const WIDTH = 6000
const HEIGHT = 4000
// Which tools are on: all (peaking and histogram), peaking, histogram, or 0.
const toolMode = process.env.BENCH_TOOLS ?? 'all'
const peaking = toolMode === 'all' || toolMode === 'peaking'
const histogram = toolMode === 'all' || toolMode === 'histogram'
const kinds = process.env.BENCH_FRAMES ? [process.env.BENCH_FRAMES] : ['jpeg', 'dng']
const pace = Number(process.env.BENCH_PACE ?? 0)
const load = () => readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')

const world = makeWorld()

// Two 24 MP pictures (sharp detail, and the same softened), made small and
// enlarged so that making them takes seconds.
const make = (path, blur) =>
  execFileSync('convert', ['-size', '1500x1000', 'plasma:fractal', '-seed', '7', '-blur', `0x${blur}`, '-filter', 'point', '-resize', `${WIDTH}x${HEIGHT}!`, '-quality', '90', path])
const sharp = join(world.root, 'sharp.jpg')
const soft = join(world.root, 'soft.jpg')
make(sharp, 0)
make(soft, 3)

function jpegFolder() {
  const folder = world.mkdir(world.home, 'Burst')
  for (let i = 1; i <= 6; i++) copyFileSync(i % 2 ? sharp : soft, join(folder, `${String(i).padStart(2, '0')}.jpg`))
  return folder
}

// DNGs whose embedded JPEG preview is as large as the sensor, as many
// cameras write them.
function dngFolder() {
  const folder = world.mkdir(world.home, 'Raw')
  const tool = process.env.BENCH_THUMB_BENCH || resolve(dirname(process.env.BRIVANTO_BIN), '../bench/thumbs/thumb_bench')
  if (!existsSync(tool)) throw new Error(`no DNG writer at ${tool} (build thumb_bench or set BENCH_THUMB_BENCH)`)
  execFileSync(tool, ['dng', folder, '6', String(WIDTH), String(HEIGHT), String(WIDTH), String(HEIGHT), sharp])
  return folder
}

// In the page: the key press, each picture painted in the viewer (Element
// Timing, by frame), and the first animation frame with its peaking mask on.
function instrument() {
  const m = (window.__bench = { key: 0, painted: {}, peaking: {} })
  // Each visit of a frame counts on its own: what an earlier visit painted is forgotten.
  addEventListener('keydown', (e) => e.key.startsWith('Arrow') && Object.assign(m, { key: performance.now(), painted: {}, peaking: {} }), true)
  new MutationObserver(() => {
    for (const img of document.querySelectorAll('img.image:not([elementtiming])')) img.setAttribute('elementtiming', img.dataset.imageId || 'viewer')
  }).observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ['src'] })
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) {
      const at = e.renderTime || e.loadTime
      ;(m.painted[e.identifier] ??= []).push({ width: e.naturalWidth, at })
    }
  }).observe({ type: 'element', buffered: true })
  const watch = () => {
    for (const c of document.querySelectorAll('canvas.image-overlay--peaking')) {
      const id = c.parentElement.querySelector('img.image')?.dataset.imageId
      if (id && c.style.display !== 'none' && c.width > 0 && !(id in m.peaking)) m.peaking[id] = performance.now()
    }
    requestAnimationFrame(watch)
  }
  requestAnimationFrame(watch)
}

// The shown frame's id and, from the last key press, when its full-size
// picture was painted and its mask shown (null: not yet).
const stepState = (page) =>
  page.evaluate((full) => {
    const m = window.__bench
    const id = document.querySelector('img.image')?.dataset.imageId
    const painted = (m.painted[id] || []).find((p) => p.width >= full)
    return {
      id,
      shown: painted ? Math.round(painted.at - m.key) : null,
      peaking: id in m.peaking ? Math.round(m.peaking[id] - m.key) : null,
    }
  }, WIDTH)

// For a picture slower than 150 ms: the requests for its address (from the
// key on; bytes over the wire, 0 from the browser's cache), which tell a
// picture fetched again from one whose decode was not at hand.
const pictureFetches = async (page, s) =>
  s.shown > 150
    ? ` (requests after the key: ${await page.evaluate(() => {
        const src = document.querySelector('img.image')?.currentSrc
        const at = window.__bench.key
        const after = performance.getEntriesByType('resource').filter((e) => e.name === src && e.startTime >= at)
        return after.map((e) => `${e.transferSize} B`).join(', ') || 'none'
      })})`
    : ''

async function settled(page, wantMask = peaking, deadline = 15000) {
  const end = Date.now() + deadline
  let s
  do {
    s = await stepState(page)
    if (s.shown !== null && (!wantMask || s.peaking !== null)) break
    await page.waitForTimeout(50)
  } while (Date.now() < end)
  // What follows the picture (the histogram, the overlays' last pieces)
  // belongs to the step too.
  const since = await page.evaluate(() => performance.now() - window.__bench.key)
  await page.waitForTimeout(pace ? Math.max(0, pace - since) : 500)
  return s
}

// One step's line: the picture, the mask and the long tasks.
async function step(browser, page, pass, key, wantMask) {
  await traceStart(browser, page)
  await page.keyboard.press(key)
  const s = await settled(page, wantMask)
  const trace = await traceStop(browser)
  const tasks = trace.over50.length ? trace.over50.join(', ') : 'none'
  console.log(`  ${pass.padEnd(6)} ${key === 'ArrowRight' ? '→' : '←'} ${s.id}: picture ${s.shown ?? '-'} ms${await pictureFetches(page, s)}, mask ${s.peaking ?? '-'} ms; tasks over 50 ms CPU: ${tasks}`)
}

const PASSES = [['new', 'ArrowRight'], ['cached', 'ArrowLeft'], ['cached', 'ArrowRight']]

// The control: the browser alone, a page of a few lines showing the same
// pictures at 100 % from disk and decoding the next and previous ones ahead,
// as the viewer does. What it shows is the browser's own share.
const CONTROL_PAGE = (files) => `<!doctype html><body style="margin:0;overflow:hidden;background:#161616">
<img class="image" style="position:absolute;left:-2360px;top:-1600px">
<script>
const files = ${JSON.stringify(files)}
const img = document.querySelector('img')
const ahead = new Map()
let at = 0
function show(i) {
  at = i
  img.dataset.imageId = files[i]
  img.setAttribute('elementtiming', files[i])
  img.src = files[i]
  const want = [files[i + 1], files[i - 1]].filter(Boolean)
  for (const url of ahead.keys()) if (!want.includes(url)) ahead.delete(url)
  for (const url of want) {
    if (ahead.has(url)) continue
    const next = new Image()
    next.src = url
    next.decode().catch(() => {})
    ahead.set(url, next)
  }
}
addEventListener('keydown', (e) => {
  if (e.key === 'ArrowRight' && at < files.length - 1) show(at + 1)
  if (e.key === 'ArrowLeft' && at > 0) show(at - 1)
})
show(0)
</script>`

async function runControl(browser) {
  const folder = jpegFolder()
  const files = Array.from({ length: 6 }, (_, i) => `file://${join(folder, `${String(i + 1).padStart(2, '0')}.jpg`)}`)
  const html = join(world.root, 'control.html')
  writeFileSync(html, CONTROL_PAGE(files))
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } })
  const page = await context.newPage()
  try {
    await page.goto(`file://${html}`)
    await page.evaluate(instrument)
    await page.locator('img.image').evaluate((i) => i.decode())
    console.log('control: the browser alone, the same pictures at 100 % in a plain page')
    for (const [pass, key] of PASSES) for (let i = 0; i < 5; i++) await step(browser, page, pass, key, false)
  } finally {
    await context.close()
  }
}

async function run(kind, browser) {
  if (kind === 'control') return runControl(browser)
  const folder = kind === 'jpeg' ? jpegFolder() : dngFolder()
  const server = await startServer(world, [folder])
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, locale: 'ru-RU' })
  const page = await context.newPage()
  page.on('pageerror', (err) => console.log(`page error: ${err.message}`))
  page.on('console', (msg) => msg.type() === 'error' && console.log(`console error: ${msg.text().slice(0, 200)}`))
  try {
    await page.goto(server.url)
    await page.locator('.thumbnail[data-position="6"]').waitFor({ timeout: 30000 })
    await page.evaluate(instrument)
    await page.locator('.thumbnail[data-position="1"]').click()
    await page.locator('img.image').evaluate((i) => i.decode())
    if ((await page.locator('.app').getAttribute('data-keep-zoom')) !== 'true') await page.keyboard.press('l')
    if (peaking) await page.keyboard.press('f')
    if (histogram) await page.keyboard.press('h')
    await page.mouse.move(640, 300)
    await page.keyboard.press('c')
    await page.evaluate(() => (window.__bench.key = performance.now()))
    const first = await settled(page)
    const label = (await page.locator('.zoom-overlay').count()) ? await page.locator('.zoom-overlay').textContent() : 'fit'
    const engine = peaking ? await page.locator('canvas.image-overlay--peaking').getAttribute('data-engine') : 'off'
    console.log(`${kind}: ${label}, peaking engine ${engine || 'none yet'}; mask of the first frame ${first.peaking ?? '-'} ms after the zoom`)
    for (const [pass, key] of PASSES) for (let i = 0; i < 5; i++) await step(browser, page, pass, key, peaking)
  } finally {
    await context.close()
    await server.stop()
  }
}

const on = [peaking && 'peaking', histogram && 'histogram'].filter(Boolean).join(' and ') || 'no tool'
console.log(`viewer tools benchmark: 24 MP frames at 100 %, keep zoom, ${on} on, ${pace ? `a key every ${pace} ms` : 'a key 500 ms after each mask'}; load ${load()}`)
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: CHROMIUM_FLAGS })
try {
  for (const kind of kinds) await run(kind, browser)
} finally {
  await browser.close()
  console.log(`load after: ${load()}`)
  rmSync(world.root, { recursive: true, force: true })
}
