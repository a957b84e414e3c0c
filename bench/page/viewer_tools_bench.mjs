// SPDX-License-Identifier: GPL-3.0-or-later
// Steps through 24 MP JPEGs at 100 % with the zoom kept, focus peaking and
// the histogram on, and prints the long tasks of the page (Long Tasks API)
// and which engine drew the peaking mask. Needs BRIVANTO_BIN.
import { execFileSync } from 'node:child_process'
import { copyFileSync, rmSync } from 'node:fs'
import { join } from 'node:path'
import { endRun, launchBrowser, makeWorld, startServer } from '../../tests/e2e/harness.mjs'
const world = makeWorld()
const folder = world.mkdir(world.home, 'Burst')
// Two 24 MP pictures (sharp detail, and the same softened), made small
// and enlarged so that making them takes seconds; six frames in turn.
const make = (name, blur) =>
  execFileSync('convert', ['-size', '1500x1000', 'plasma:fractal', '-seed', '7', '-blur', `0x${blur}`, '-filter', 'point', '-resize', '6000x4000!', '-quality', '90', join(folder, name)])
make('a.jpg', 0)
make('b.jpg', 3)
for (let i = 1; i <= 6; i++) copyFileSync(join(folder, i % 2 ? 'a.jpg' : 'b.jpg'), join(folder, `${String(i).padStart(2, '0')}.jpg`))
for (const f of ['a.jpg', 'b.jpg']) rmSync(join(folder, f))
const server = await startServer(world, [folder])
const context = await launchBrowser(world)
const page = context.pages()[0]
await page.goto(server.url)
await page.locator('.thumbnail[data-position="6"]').waitFor({ timeout: 20000 })
await page.evaluate(() => {
  window.__long = []
  new PerformanceObserver((l) => { for (const e of l.getEntries()) window.__long.push(Math.round(e.duration)) }).observe({ entryTypes: ['longtask'] })
})
await page.locator('.thumbnail[data-position="1"]').click()
await page.locator('img.image').evaluate((i) => i.decode())
// BENCH_TOOLS=0: the same steps with every tool off, for comparison;
// BENCH_TOOLS=histogram: the histogram alone, at fit (the usual way to step).
const mode = process.env.BENCH_TOOLS ?? 'all'
const tools = mode === 'all'
if (tools) { await page.keyboard.press('f'); await page.keyboard.press('h') }
if (mode === 'histogram') await page.keyboard.press('h')
else { await page.mouse.move(640, 300); await page.keyboard.press('c') }
await page.waitForTimeout(3000)
const engine = tools ? await page.locator('canvas.image-overlay--peaking').getAttribute('data-engine') : mode === 'histogram' ? 'histogram only' : 'off'
await page.evaluate(() => (window.__long = []))
for (let i = 0; i < 5; i++) { await page.keyboard.press('ArrowRight'); await page.waitForTimeout(1500) }
const long = await page.evaluate(() => window.__long)
const label = (await page.locator('.zoom-overlay').count()) ? await page.locator('.zoom-overlay').textContent() : 'fit'
console.log(JSON.stringify({ engine, longTasksMs: long, label }))
await endRun({ context, server, world })
