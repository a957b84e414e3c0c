// SPDX-License-Identifier: GPL-3.0-or-later
// The program among neighbours in one browser: a second instance, a plain
// server on another port of the loopback, a folder the program may not
// write, and a page whose access was taken away.
import { after, before, describe, it } from 'node:test'
import assert from 'node:assert/strict'
import { createServer } from 'node:http'
import { chmodSync } from 'node:fs'
import { join } from 'node:path'
import { endRun, giveToNobody, launchBrowser, makeWorld, pollUntil, startServer } from './harness.mjs'
import { makeJPEG, readSidecar, writeSidecar } from './fixtures.mjs'

const waitFor = (fn, what, timeout = 10000) => pollUntil(fn, what, timeout)

// A folder with one photograph, its sidecar holding `rating`.
function shoot(world, name, rating) {
  const folder = world.mkdir(world.home, name)
  makeJPEG(join(folder, 'a.jpg'), { width: 64, height: 48 })
  writeSidecar(join(folder, 'a.xmp'), rating)
  return folder
}

// Opens the page of `server` (its start folder listed) and selects the frame.
async function openPage(context, server) {
  const page = await context.newPage()
  await page.goto(server.url)
  await page.locator('.app[data-settings-loaded="true"]').waitFor({ timeout: 10000 })
  await page.locator('.thumbnail[data-position="1"]').waitFor({ timeout: 20000 })
  await page.keyboard.press('Home')
  return page
}

const badge = (page) =>
  page.locator('.thumbnail[data-position="1"] .thumbnail-rating').getAttribute('aria-label', { timeout: 2000 }).catch(() => null)

// What a plain server on another port hears from the browser.
async function listener() {
  const heard = []
  const server = createServer((req, res) => {
    heard.push({ url: req.url, headers: req.headers })
    res.end('hello')
  })
  await new Promise((r) => server.listen(0, '127.0.0.1', r))
  // The browser keeps its idle connections open for minutes; closing
  // waits for none of them.
  const close = () =>
    new Promise((r) => {
      server.close(r)
      server.closeAllConnections()
    })
  return { heard, port: server.address().port, close }
}

describe('two instances and a plain server in one browser', () => {
  const worlds = []
  let first, second, context, plain

  before(async () => {
    worlds.push(makeWorld(), makeWorld())
    const folders = [shoot(worlds[0], 'One', 1), shoot(worlds[1], 'Two', 1)]
    first = await startServer(worlds[0], [folders[0]])
    second = await startServer(worlds[1], [folders[1]], { tokenFile: true })
    first.folder = folders[0]
    second.folder = folders[1]
    context = await launchBrowser(worlds[0])
    plain = await listener()
  })

  after(async () => {
    await plain?.close()
    await context?.close()
    for (const s of [first, second]) {
      const ended = await s?.stop()
      assert.deepEqual(ended, { code: 0, signal: null })
      assert.doesNotMatch(s.stderr, /AddressSanitizer|LeakSanitizer|runtime error:/)
    }
    for (const w of worlds) w.remove()
  })

  it('saves from both pages, and no other port receives a token', async () => {
    const pageA = await openPage(context, first)
    const pageB = await openPage(context, second)
    // Each page lives on a host of its own.
    assert.equal(new URL(pageA.url()).origin, first.origin)
    assert.equal(new URL(pageB.url()).origin, second.origin)
    assert.notEqual(first.origin, second.origin)
    assert.match(first.origin, /^http:\/\/[0-9a-f]{32}\.localhost:\d+$/)

    // The first page still works after the second one opened.
    await pageA.keyboard.press('4')
    await pageB.keyboard.press('5')
    await waitFor(() => readSidecar(join(first.folder, 'a.xmp'))?.rating === 4, 'the first sidecar')
    await waitFor(() => readSidecar(join(second.folder, 'a.xmp'))?.rating === 5, 'the second sidecar')
    assert.equal(await badge(pageA), 'Рейтинг: 4')
    assert.equal(await badge(pageB), 'Рейтинг: 5')

    // The same browser visits a plain server on another port, by every
    // loopback name.
    const visitor = await context.newPage()
    for (const host of ['127.0.0.1', 'localhost']) {
      await visitor.goto(`http://${host}:${plain.port}/`)
      await visitor.evaluate(() => fetch('/api', { credentials: 'include' }).then((r) => r.text()))
    }
    assert.ok(plain.heard.filter((h) => h.url === '/api').length === 2, JSON.stringify(plain.heard))
    const heard = JSON.stringify(plain.heard)
    for (const s of [first, second]) assert.ok(!heard.includes(s.token), heard)
    assert.ok(!heard.includes('brivanto'), heard)
    for (const p of [pageA, pageB, visitor]) await p.close()
  })
})

describe('a save that does not reach the disk', () => {
  let world, server, context, page, folder

  before(async () => {
    world = makeWorld()
    folder = shoot(world, 'Locked', 2)
    giveToNobody(world.root)
    // The folder and its sidecar are read-only for the program's user.
    chmodSync(join(folder, 'a.xmp'), 0o444)
    chmodSync(folder, 0o555)
    server = await startServer(world, [folder], { asNobody: true })
    context = await launchBrowser(world)
    page = await openPage(context, server)
  })

  after(async () => {
    chmodSync(folder, 0o755)
    const ended = await endRun({ context, server, world })
    assert.deepEqual(ended, { code: 0, signal: null })
    assert.doesNotMatch(server.stderr, /AddressSanitizer|LeakSanitizer|runtime error:/)
  })

  const message = page => page.locator('.save-failure')

  it('puts the badge back to what is on disk and says so once', async () => {
    assert.equal(await badge(page), 'Рейтинг: 2')
    await page.keyboard.press('5')
    await message(page).waitFor({ timeout: 10000 })
    assert.equal((await message(page).textContent()).trim(), 'Не удалось сохранить отметку: файл XMP не записан')
    await waitFor(async () => (await badge(page)) === 'Рейтинг: 2', 'the badge to come back')
    assert.equal(readSidecar(join(folder, 'a.xmp')).rating, 2)
    assert.equal(await message(page).count(), 1)

    // Once the folder may be written, pressing the key again saves.
    await message(page).click()
    chmodSync(folder, 0o755)
    chmodSync(join(folder, 'a.xmp'), 0o644)
    await page.keyboard.press('5')
    await waitFor(() => readSidecar(join(folder, 'a.xmp'))?.rating === 5, 'the retried save')
    assert.equal(await badge(page), 'Рейтинг: 5')
    assert.equal(await message(page).count(), 0)
  })

  it('puts it back too when the page lost its access', async () => {
    await context.clearCookies()
    await page.keyboard.press('3')
    await message(page).waitFor({ timeout: 10000 })
    assert.equal(
      (await message(page).textContent()).trim(),
      'Не удалось сохранить отметку: нет доступа, откройте адрес программы заново',
    )
    await waitFor(async () => (await badge(page)) === 'Рейтинг: 5', 'the badge to come back')
    assert.equal(readSidecar(join(folder, 'a.xmp')).rating, 5)
  })
})
