// SPDX-License-Identifier: GPL-3.0-or-later
// The page on a large folder in headless Chromium, as a photographer uses
// it: how soon the first screen of thumbnails is painted after the listing
// answer, and the longest main-thread task (Long Tasks API, and CPU time
// from a Chromium trace) while loading, holding → for 200 repeats, pressing
// End, dragging the filmstrip's scrollbar end to end, selecting all and
// pressing 3, toggling a filter, going up a folder and back and forward, and
// choosing a day in a folder of many days; how many frames the held arrow moved,
// how long the saves of every frame took, the JS heap and the program's RSS.
//
//   node bench/page/page_bench.mjs [--frames N] [--page-only]
//
// By default it runs the real program (BRIVANTO_BIN, browser mode) on a
// generated folder of JPEGs. --page-only serves the built page with a
// stand-in backend that answers at once (one small JPEG for every image),
// which measures the page alone. BENCH_DETAIL=1 prints what the three
// longest tasks of each step spent their time on. BENCH_STEPS=End,holding
// runs only the steps whose names begin with one of those words (loading
// always runs).
import { createServer } from 'node:http'
import { copyFileSync, linkSync, readFileSync, readdirSync, utimesSync } from 'node:fs'
import { dirname, extname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { execFileSync } from 'node:child_process'
import { CHROMIUM_FLAGS, chromium, makeWorld, startServer } from '../../tests/e2e/harness.mjs'
import { makeJPEG, makeJPEGCopies } from '../../tests/e2e/fixtures.mjs'
import { profilePlaces, traceStart, traceStop } from './trace.mjs'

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

// The folder of frames over DAYS days, for the date chooser.
const DAYS = 30
const dayOf = (k) => `2026-06-${String(DAYS - k).padStart(2, '0')}`

// The stand-in backend for --page-only. Asked to open `daysFolder`, it
// answers with the same frames spread over DAYS days.
const standIn = { openNext: null, daysFolder: null }
function standInServer(files, thumbJPEG, viewJPEG) {
  const dist = join(here, '../../frontend/dist')
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.woff2': 'font/woff2' }
  const methods = {
    GetCopyXMP: () => true,
    GetShowAfterExport: () => false,
    GetAutoAdvanceAfterImageChange: () => false,
    GetShellInfo: () => ({ NativeMenu: false, NativeDialogs: true }),
    OpenFolderDialog: () => standIn.openNext ?? (files.length ? dirname(files[0].Path) : '/bench'),
    ScanDateGroups: (folder) => {
      if (folder !== standIn.daysFolder) return []
      const per = Math.ceil(files.length / DAYS)
      return Array.from({ length: DAYS }, (_, k) => {
        const day = files.slice(k * per, (k + 1) * per)
        return { Date: dayOf(k), Count: day.length, Files: day }
      })
    },
    ListFilesForSelection: (chosen) => chosen,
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

const cpuLine = (t) =>
  `  traced main-thread tasks: ${t.tasks}; longest ${t.longestWall.toFixed(0)} ms wall, ${t.longestCpu.toFixed(0)} ms CPU; ${t.over50Cpu} over 50 ms CPU; ${t.cpu.toFixed(0)} ms CPU in all`

const world = makeWorld()
const folder = world.mkdir(world.home, 'Bench')
const daysFolder = world.mkdir(world.home, 'Days')
const steps = process.env.BENCH_STEPS?.split(',')
let server = null
let standInHttp = null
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
    standInHttp = await standInServer(files, readFileSync(thumb), readFileSync(source))
    url = `http://127.0.0.1:${standInHttp.address().port}/`
    standIn.daysFolder = daysFolder
  } else {
    makeJPEGCopies(folder, frames, source, { link: true })
    // The same number of frames over DAYS days: hard links to one copy per day,
    // dated by its modification time (what the program groups by).
    if (!steps || steps.some((s) => 'date chooser'.startsWith(s))) {
      const per = Math.ceil(frames / DAYS)
      for (let k = 0; k < DAYS; k++) {
        const dated = join(world.root, `day-${k}.jpg`)
        copyFileSync(source, dated)
        const noon = new Date(`${dayOf(k)}T12:00:00`)
        utimesSync(dated, noon, noon)
        for (let i = k * per; i < Math.min(frames, (k + 1) * per); i++) {
          linkSync(dated, join(daysFolder, `frame-${String(i + 1).padStart(5, '0')}.jpg`))
        }
      }
    }
    server = await startServer(world)
    url = server.url
  }
  // A browser of its own (not the tests' persistent profile), so that it can be traced.
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: CHROMIUM_FLAGS })
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, locale: 'ru-RU' })
  const page = await context.newPage()
  page.on('pageerror', (err) => console.log(`page error: ${err.message}`))
  page.on('console', (m) => m.type() === 'error' && console.log(`console error: ${m.text().slice(0, 200)}`))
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
      // The answer's headers are in: its body follows at loopback speed.
      // (Reading the body here would parse it a second time, in one task.)
      if (String(a[0]).endsWith('/ListFiles')) window.__listed = performance.now()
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

  // 1. Listing answer -> every thumbnail in view painted.
  await traceStart(browser, page)
  // With BENCH_PROFILE set: where loading spends its script time (a CPU
  // profile; build the page with `vite build --minify false` to read it).
  const profiler = process.env.BENCH_PROFILE ? await context.newCDPSession(page) : null
  if (profiler) {
    await profiler.send('Profiler.enable')
    await profiler.send('Profiler.setSamplingInterval', { interval: 200 })
    await profiler.send('Profiler.start')
  }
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
              const frames = document.querySelector('.filmstrip-panel__count')?.textContent
              requestAnimationFrame(() => setTimeout(() => resolve({ ms: performance.now() - window.__listed, inView: inView.length, frames })))
              return
            }
          }
          requestAnimationFrame(check)
        }
        check()
      }),
  )
  if (rss) clearInterval(rss.timer)
  let loadProfile = null
  if (profiler) {
    loadProfile = (await profiler.send('Profiler.stop')).profile
    for (const [place, t] of profilePlaces(loadProfile).slice(0, 20)) console.log(`    ${t.toFixed(0)} ms ${place}`)
  }
  console.log(`first screen of thumbnails painted ${firstScreen.ms.toFixed(0)} ms after the listing answer (${firstScreen.inView} in view; the strip counts ${firstScreen.frames})`)
  const longAtLoad = await page.evaluate(() => window.__long.splice(0))
  console.log(`  long tasks while loading: ${longAtLoad.length}, longest ${Math.max(0, ...longAtLoad).toFixed(0)} ms`)
  console.log(cpuLine(await traceStop(browser, loadProfile)))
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
  // Runs `act` between frame and trace recording and reports both.
  async function measured(what, act) {
    if (steps && !steps.some((s) => what.startsWith(s))) return
    await startFrames()
    await traceStart(browser, page)
    const detail = await act()
    const frames = await stopFrames()
    const trace = await traceStop(browser)
    report(detail ? `${what} (${detail})` : what, frames)
    console.log(cpuLine(trace))
  }
  // The selected frame, from its file name in the toolbar (frame-00042.jpg).
  const selectedFrame = async () => Number((await page.locator('.selected-filename').textContent()).match(/(\d+)\.jpg$/)?.[1] ?? 0)
  // Resolves once every thumbnail in view of the strip shows its image;
  // the time from `since` (page clock) to then.
  const thumbnailsInViewPainted = (since, through = 0) =>
    page.evaluate(
      ([t0, lastWanted]) =>
        new Promise((resolve) => {
          const check = () => {
            const inView = [...document.querySelectorAll('.filmstrip .thumbnail[data-in-view]')]
            const imgs = inView.map((t) => t.querySelector('img'))
            const last = Math.max(0, ...inView.map((t) => Number(t.dataset.position)))
            if (inView.length > 0 && last >= lastWanted && imgs.every((i) => i && i.complete && i.naturalWidth > 0)) {
              requestAnimationFrame(() => setTimeout(() => resolve({ ms: performance.now() - t0, last })))
              return
            }
            requestAnimationFrame(check)
          }
          check()
        }),
      [since, through],
    )

  // 2. Holding the right arrow through 200 repeats (one every 33 ms).
  await page.keyboard.press('Home')
  await page.waitForTimeout(500)
  await measured('holding → for 200 repeats', async () => {
    const before = await selectedFrame()
    for (let i = 0; i < 200; i++) {
      await page.keyboard.down('ArrowRight')
      await page.waitForTimeout(33)
    }
    await page.keyboard.up('ArrowRight')
    const atRelease = await selectedFrame()
    await page.waitForTimeout(500)
    const after = await selectedFrame()
    return `moved ${atRelease - before} frames by the release, ${after - atRelease} more in the 500 ms after it`
  })

  // 3. End, and the last screen of thumbnails.
  await measured('End', async () => {
    const t0 = await page.evaluate(() => performance.now())
    await page.keyboard.press('End')
    const shown = await thumbnailsInViewPainted(t0, frames)
    return `frame ${await selectedFrame()} selected; thumbnails in view up to ${shown.last} painted ${shown.ms.toFixed(0)} ms after the key`
  })
  await page.keyboard.press('Home')
  await page.waitForTimeout(1500)

  // 4. Dragging the scrollbar thumb from one end to the other and back.
  await measured('dragging the scrollbar end to end and back', async () => {
    const thumb = page.locator('.filmstrip-scrollbar__thumb')
    const track = await page.locator('.filmstrip-scrollbar').boundingBox()
    const box = await thumb.boundingBox()
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2)
    await page.mouse.down()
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
    return `${await page.locator('.filmstrip .thumbnail').count()} thumbnail elements afterwards`
  })

  // 5. Select all, then 3: badges at once, saves until the last is answered.
  await measured('Ctrl+A, then 3', async () => {
    await page.keyboard.press('Control+a')
    await page.waitForTimeout(300)
    const t0 = await page.evaluate(() => performance.now())
    await page.keyboard.press('3')
    const badges = await page.evaluate(
      (t) =>
        new Promise((resolve) => {
          const check = () => {
            const inView = [...document.querySelectorAll('.filmstrip .thumbnail[data-in-view]')]
            if (inView.length > 0 && inView.every((el) => el.querySelector('.thumbnail-rating'))) resolve(performance.now() - t)
            else requestAnimationFrame(check)
          }
          check()
        }),
      t0,
    )
    // At most ten minutes (two against the stand-in); what is left then is reported.
    await page
      .waitForFunction(() => !document.querySelector('.filmstrip-panel__saving'), null, { timeout: pageOnly ? 120000 : 600000, polling: 100 })
      .catch(() => {})
    const saved = await page.evaluate((t) => performance.now() - t, t0)
    const left = await page.locator('.filmstrip-panel__saving').textContent().catch(() => '')
    let onDisk = ''
    if (!pageOnly) {
      const sidecars = readdirSync(folder).filter((n) => n.endsWith('.xmp')).length
      onDisk = `; ${sidecars} sidecars in the folder`
    }
    const answered = left ? `${left} still outstanding after ${(saved / 1000).toFixed(1)} s` : `every save answered after ${(saved / 1000).toFixed(1)} s`
    return `badges in view ${badges.toFixed(0)} ms after the key; ${answered}${onDisk}`
  })

  // 6. A filter toggled, the backslash key twice.
  await measured('filter "Без отклонённых" on, then \\ twice', async () => {
    await page.locator('.fb').click()
    await page.locator('.fp__radio', { hasText: 'Без отклонённых' }).click()
    await page.waitForTimeout(300)
    await page.keyboard.press('Escape')
    await page.locator('.pictures-viewer-above-filmstrip').click({ position: { x: 5, y: 5 } })
    await page.keyboard.press('Backslash')
    await page.waitForTimeout(300)
    await page.keyboard.press('Backslash')
    await page.waitForTimeout(300)
    return ''
  })

  // 7. The breadcrumb: up to the parent folder, then back into this one and
  // forward again (two listings; against the stand-in both are the large one).
  const listingDone = async (count) => {
    await page.waitForFunction(() => !document.querySelector('.export-overlay'), null, { timeout: 120000, polling: 50 })
    if (count) await page.waitForFunction((n) => document.querySelector('.filmstrip-panel__count')?.textContent.startsWith(String(n)), count, { timeout: 120000, polling: 50 })
  }
  if (!steps || steps.some((s) => 'breadcrumb'.startsWith(s))) {
    // The parent is a segment, or folded into the "…" menu on a narrow toolbar.
    const parent = page.locator('.bc__seg:not(.bc__seg--current)')
    if (await parent.count()) await parent.last().click()
    else {
      await page.locator('.bc__overflow-btn').click()
      await page.locator('.bc__overflow-item').last().click()
    }
    await listingDone(pageOnly ? frames : 0)
    await page.waitForTimeout(500)
  }
  await measured('breadcrumb back and forward', async () => {
    const t0 = Date.now()
    await page.getByRole('button', { name: 'Назад' }).click()
    await listingDone(frames)
    const back = Date.now() - t0
    await page.waitForTimeout(300)
    const t1 = Date.now()
    await page.getByRole('button', { name: 'Вперёд' }).click()
    await listingDone(pageOnly ? frames : 0)
    return `back listed in ${back} ms, forward in ${Date.now() - t1} ms`
  })

  // 8. The date chooser: a folder of as many frames over DAYS days, opened,
  // its days shown, the latest day chosen and listed.
  await measured('date chooser', async () => {
    const t0 = Date.now()
    if (pageOnly) {
      standIn.openNext = daysFolder
      await page.keyboard.press('Control+o')
    } else {
      await page.keyboard.press('Control+o')
      const chooser = page.locator('.folder-chooser')
      await chooser.waitFor({ timeout: 10000 })
      await chooser.locator('.folder-chooser__path').fill(daysFolder)
      await chooser.locator('.folder-chooser__path').press('Enter')
      await page.waitForFunction((f) => document.querySelector('.folder-chooser__path')?.value === f, daysFolder)
      await page.waitForTimeout(300)
      await chooser.getByRole('button', { name: 'Выбрать' }).click()
    }
    await page.locator('.date-modal__option').first().waitFor({ timeout: 300000 })
    const shown = Date.now() - t0
    const options = await page.locator('.date-modal__option').count()
    await page.locator('.date-modal__option').nth(1).click()
    const t1 = Date.now()
    await page.getByRole('button', { name: 'Загрузить' }).click()
    await listingDone(Math.ceil(frames / DAYS))
    return `${options - 1} days; chooser shown ${shown} ms after the key, the day listed ${Date.now() - t1} ms after the click`
  })

  // 9. Memory: the page's JS heap after a collection, the program's RSS.
  const cdp = await context.newCDPSession(page)
  await cdp.send('HeapProfiler.collectGarbage')
  const heap = await cdp.send('Runtime.getHeapUsage')
  console.log(`JS heap after a collection: ${(heap.usedSize / 1048576).toFixed(1)} MB used of ${(heap.totalSize / 1048576).toFixed(1)} MB`)
  if (rss) console.log(`program RSS: peak while listing ${rss.listingPeak} MB; high-water mark at the end ${rss.hwm()} MB`)
  console.log(`load after: ${load()}`)
  await browser.close()
} finally {
  await server?.stop()
  standInHttp?.close()
  world.remove()
}
