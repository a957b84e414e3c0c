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
import { readFileSync, readdirSync } from 'node:fs'
import { dirname, extname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { execFileSync } from 'node:child_process'
import { CHROMIUM_FLAGS, chromium, makeWorld, startServer } from '../../tests/e2e/harness.mjs'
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

// Main-thread tasks of the page as the browser traced them: wall time, and
// CPU time (thread time), which other processes on a loaded machine do not
// inflate.
async function traceStart(browser, page) {
  await browser.startTracing(page, { categories: ['devtools.timeline', 'disabled-by-default-devtools.timeline'] })
}
async function traceStop(browser) {
  const text = (await browser.stopTracing()).toString()
  const parsed = JSON.parse(text)
  const events = Array.isArray(parsed) ? parsed : parsed.traceEvents
  const main = events.find((e) => e.ph === 'M' && e.name === 'thread_name' && e.args?.name === 'CrRendererMain')
  const tasks = events.filter((e) => e.ph === 'X' && e.name === 'RunTask' && e.pid === main?.pid && e.tid === main?.tid)
  const ms = (v) => (v || 0) / 1000
  return {
    tasks: tasks.length,
    longestWall: Math.max(0, ...tasks.map((e) => ms(e.dur))),
    longestCpu: Math.max(0, ...tasks.map((e) => ms(e.tdur))),
    over50Cpu: tasks.filter((e) => ms(e.tdur) > 50).length,
    cpu: tasks.reduce((a, e) => a + ms(e.tdur), 0),
  }
}
const cpuLine = (t) =>
  `  traced main-thread tasks: ${t.tasks}; longest ${t.longestWall.toFixed(0)} ms wall, ${t.longestCpu.toFixed(0)} ms CPU; ${t.over50Cpu} over 50 ms CPU; ${t.cpu.toFixed(0)} ms CPU in all`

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
  // A browser of its own (not the tests' persistent profile), so that it can be traced.
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: CHROMIUM_FLAGS })
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, locale: 'ru-RU' })
  const page = await context.newPage()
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

  // The program's resident memory, sampled while the folder is listed.
  let rss = null
  if (server) {
    const field = (name) => Math.round(Number(readFileSync(`/proc/${server.child.pid}/status`, 'utf8').match(new RegExp(`${name}:\\s+(\\d+) kB`))[1]) / 1024)
    rss = { listingPeak: 0, hwm: () => field('VmHWM') }
    rss.timer = setInterval(() => (rss.listingPeak = Math.max(rss.listingPeak, field('VmRSS'))), 50)
  }


  const cdp = await context.newCDPSession(page)
  await cdp.send('Profiler.enable')
  await cdp.send('Profiler.setSamplingInterval', { interval: 200 })
  const top = (profile) => {
    const self = new Map()
    const byId = new Map(profile.nodes.map((n) => [n.id, n]))
    const dt = profile.timeDeltas
    profile.samples.forEach((id, k) => {
      const n = byId.get(id)
      const key = `${n.callFrame.functionName || '(anon)'} ${n.callFrame.url.split('/').pop()}:${n.callFrame.lineNumber}`
      self.set(key, (self.get(key) || 0) + (dt[k] || 0) / 1000)
    })
    // The longest run of samples without idle time in between.
    let best = [0, 0], start = 0, acc = 0
    profile.samples.forEach((id, k) => {
      const idle = byId.get(id).callFrame.functionName === '(idle)'
      if (idle) { if (acc > best[1]) best = [start, acc]; acc = 0; start = k + 1 } else acc += (dt[k] || 0) / 1000
    })
    const run = new Map()
    let k = best[0], sum = 0
    while (k < profile.samples.length && sum < best[1]) {
      const n = byId.get(profile.samples[k])
      let stack = [], m = n
      const parents = new Map()
      const key = `${n.callFrame.functionName || '(anon)'}:${n.callFrame.lineNumber}`
      run.set(key, (run.get(key) || 0) + (dt[k] || 0) / 1000)
      sum += (dt[k] || 0) / 1000
      k++
    }
    const longest = `LONGEST RUN ${best[1].toFixed(0)} ms: ` + [...run.entries()].sort((a, b) => b[1] - a[1]).slice(0, 15).map(([k, v]) => `${k} ${v.toFixed(1)}`).join(', ')
    return longest + '\n' + [...self.entries()].sort((a, b) => b[1] - a[1]).slice(0, 12).map(([k, v]) => `${v.toFixed(1)} ms ${k}`).join('\n')
  }
  await cdp.send('Profiler.start')
  await page.keyboard.press('Control+o')
  await page.waitForFunction(() => document.querySelectorAll('.filmstrip .thumbnail').length > 0, null, { timeout: 60000 })
  await page.waitForTimeout(1500)
  console.log('LOADING\n' + top((await cdp.send('Profiler.stop')).profile))
  await page.keyboard.press('Home')
  await page.waitForTimeout(1000)
  await cdp.send('Profiler.start')
  await page.keyboard.press('Control+a')
  await page.waitForTimeout(2000)
  console.log('CTRL+A\n' + top((await cdp.send('Profiler.stop')).profile))
  await cdp.send('Profiler.start')
  await page.keyboard.press('3')
  await page.waitForTimeout(3000)
  console.log('KEY 3\n' + top((await cdp.send('Profiler.stop')).profile))
  console.log(await page.evaluate(() => document.querySelector('.filmstrip-panel__saving')?.textContent))
  await browser.close()
} finally {
  await server?.stop()
  standIn?.close()
  world.remove()
}
