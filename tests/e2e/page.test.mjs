// SPDX-License-Identifier: GPL-3.0-or-later
// The page in headless Chromium against the real program in browser mode.
import { after, before, describe, it } from 'node:test'
import assert from 'node:assert/strict'
import { join } from 'node:path'
import { artifacts, launchBrowser, makeWorld, startServer } from './harness.mjs'

describe('page in a browser', () => {
  let world, server, context, page
  const consoleErrors = []
  const fontResponses = []

  before(async () => {
    world = makeWorld()
    // Settings that differ from every built-in default.
    world.writeSettings({ copyXMP: false, showAfterExport: true, autoAdvanceAfterImageChange: true })
    world.mkdir(world.home, 'Photos', '2024')
    world.mkdir(world.home, 'Photos', '2025', 'raw')
    world.mkdir(world.home, 'Photos', '.thumbnails')
    world.mkdir(world.home, 'Documents')
    world.mkdir(world.home, '.config-old')
    server = await startServer(world)
    context = await launchBrowser(world)
    page = context.pages()[0] || (await context.newPage())
    page.on('console', (m) => {
      if (m.type() === 'error') consoleErrors.push(m.text())
    })
    page.on('pageerror', (e) => consoleErrors.push(String(e)))
    page.on('response', (r) => {
      if (r.url().endsWith('.woff2')) fontResponses.push([r.url(), r.status()])
      if (r.status() >= 400) consoleErrors.push(`HTTP ${r.status()} ${r.url()}`)
    })
  })

  after(async () => {
    // Cleanup only; the checks on shutdown are a test of their own below.
    await context?.close()
    await server?.stop()
    world?.remove()
  })

  it('loads with its title, font and the settings from the settings file', async () => {
    await page.goto(server.url)
    // The token answer set the cookie and sent the page to "/".
    assert.equal(page.url(), `${server.origin}/`)
    assert.equal(await page.title(), 'Brivanto')

    const root = page.locator('.app[data-settings-loaded="true"]')
    await root.waitFor({ timeout: 10000 })
    assert.equal(await root.getAttribute('data-copy-xmp'), 'false')
    assert.equal(await root.getAttribute('data-show-after-export'), 'true')
    assert.equal(await root.getAttribute('data-auto-advance'), 'true')

    const fonts = await page.evaluate(async () => {
      await document.fonts.ready
      const faces = []
      document.fonts.forEach((f) => faces.push({ family: f.family.replace(/"/g, ''), weight: f.weight, status: f.status }))
      return { faces, bodyFont: getComputedStyle(document.body).fontFamily, bg: getComputedStyle(document.body).backgroundColor }
    })
    assert.deepEqual(fonts.faces, [{ family: 'Nunito', weight: '400', status: 'loaded' }])
    assert.match(fonts.bodyFont, /^Nunito,/)
    assert.equal(fonts.bg, 'rgb(22, 22, 22)')
    assert.deepEqual(fontResponses, [[`${server.origin}/assets/nunito-latin-400-normal.woff2`, 200]])

    await page.locator('.no-images').waitFor()
    assert.equal(await page.locator('.bc__empty').textContent(), 'Папка не выбрана')
    await page.screenshot({ path: join(artifacts, 'empty.png') })
  })

  it('chooses a folder in the page folder chooser after Ctrl+O', async () => {
    await page.keyboard.press('Control+o')
    const chooser = page.locator('.folder-chooser')
    await chooser.waitFor({ timeout: 10000 })
    assert.equal(await chooser.locator('.folder-chooser__title').textContent(), 'Выберите папку с фотографиями')
    // Nothing open yet: the chooser starts in the home folder; hidden folders stay out.
    // It shows before its first listing has come, so wait for that.
    await waitForPath(chooser, world.home)
    assert.deepEqual(await chooser.locator('.folder-chooser__folder').allTextContents(), ['Documents', 'Photos'])
    assert.equal(await chooser.locator('.folder-chooser__new').count(), 0)

    await chooser.getByRole('button', { name: 'Photos' }).click()
    await waitForPath(chooser, join(world.home, 'Photos'))
    assert.deepEqual(await chooser.locator('.folder-chooser__folder').allTextContents(), ['2024', '2025'])
    await chooser.getByRole('button', { name: '2025' }).click()
    await waitForPath(chooser, join(world.home, 'Photos', '2025'))
    await page.screenshot({ path: join(artifacts, 'folder-chooser.png') })

    await chooser.getByRole('button', { name: 'Выбрать' }).click()
    await chooser.waitFor({ state: 'detached' })
    await waitForFolder(page, join(world.home, 'Photos', '2025'))
  })

  it('leaves the open folder as it was when the chooser is cancelled', async () => {
    await page.keyboard.press('Control+o')
    const chooser = page.locator('.folder-chooser')
    await chooser.waitFor({ timeout: 10000 })
    // It opens in the folder that is open now.
    await waitForPath(chooser, join(world.home, 'Photos', '2025'))
    await chooser.getByRole('button', { name: 'Вверх' }).click()
    await waitForPath(chooser, join(world.home, 'Photos'))
    // A typed path that does not exist is refused and the chooser stays put.
    await chooser.locator('.folder-chooser__path').fill(join(world.home, 'Nowhere'))
    await chooser.locator('.folder-chooser__path').press('Enter')
    await chooser.locator('.folder-chooser__error').waitFor()
    assert.match(await chooser.locator('.folder-chooser__error').textContent(), /^Не удалось открыть папку\. Папка не найдена/)

    await chooser.getByRole('button', { name: 'Отмена' }).click()
    await chooser.waitFor({ state: 'detached' })
    assert.equal(await page.locator('.bc').getAttribute('title'), join(world.home, 'Photos', '2025'))

    // The backend dialog ended too: another one opens, and Escape cancels it.
    await page.keyboard.press('Control+o')
    await chooser.waitFor({ timeout: 10000 })
    await page.keyboard.press('Escape')
    await chooser.waitFor({ state: 'detached' })
    assert.equal(await page.locator('.bc').getAttribute('title'), join(world.home, 'Photos', '2025'))
    await page.screenshot({ path: join(artifacts, 'page.png') })
    assert.deepEqual(consoleErrors, [])
  })

  it('is not left with a dialog nobody can answer after a reload', async () => {
    const chooser = page.locator('.folder-chooser')
    await page.keyboard.press('Control+o')
    await chooser.waitFor({ timeout: 10000 })
    await page.reload()
    await page.locator('.app[data-settings-loaded="true"]').waitFor({ timeout: 10000 })
    // The reloaded page is shown the open dialog again, or the program
    // cancelled it when it saw the old page go first. Either way it ends.
    const shownAgain = await chooser
      .waitFor({ timeout: 3000 })
      .then(() => true)
      .catch(() => false)
    if (shownAgain) {
      await chooser.getByRole('button', { name: 'Отмена' }).click()
      await chooser.waitFor({ state: 'detached' })
    }
    await page.keyboard.press('Control+o')
    await chooser.waitFor({ timeout: 10000 })
    await waitForPath(chooser, world.home)
    await chooser.getByRole('button', { name: 'Отмена' }).click()
    await chooser.waitFor({ state: 'detached' })
    assert.deepEqual(consoleErrors, [])
  })

  it('quits cleanly on SIGTERM with a page connected', async () => {
    const ended = await server.stop()
    assert.deepEqual(ended, { code: 0, signal: null }, `stderr:\n${server.stderr}`)
    assert.doesNotMatch(server.stderr, /AddressSanitizer|LeakSanitizer|runtime error:/)
  })
})

async function waitForFolder(page, path) {
  for (let i = 0; i < 100; i++) {
    if ((await page.locator('.bc').getAttribute('title')) === path) return
    await new Promise((r) => setTimeout(r, 50))
  }
  assert.equal(await page.locator('.bc').getAttribute('title'), path)
}

async function waitForPath(chooser, path) {
  const input = chooser.locator('.folder-chooser__path')
  for (let i = 0; i < 100; i++) {
    if ((await input.inputValue()) === path && !(await chooser.locator('.folder-chooser__list--busy').count())) return
    await new Promise((r) => setTimeout(r, 50))
  }
  assert.equal(await input.inputValue(), path)
}
