// SPDX-License-Identifier: GPL-3.0-or-later
// Filters, export, the capture-date chooser and the breadcrumb, in headless
// Chromium against the real program in browser mode, on generated folders.
import { after, before, describe, it } from 'node:test'
import assert from 'node:assert/strict'
import { copyFileSync, existsSync, readdirSync, utimesSync } from 'node:fs'
import { join } from 'node:path'
import { artifacts, collectPageErrors, endRun, launchBrowser, makeWorld, startServer } from './harness.mjs'
import { makeJPEG, writeCameraExif } from './fixtures.mjs'

// Noon local time keeps each file on its day in any time zone the backend uses.
const noon = (y, m, d) => new Date(y, m - 1, d, 12, 0, 0)

describe('culling and export in a browser', () => {
  let world, server, context, page, cull, trip
  let consoleErrors = []

  before(async () => {
    world = makeWorld()
    const sample = join(world.root, 'sample.jpg')
    makeJPEG(sample, { width: 96, height: 64 })
    writeCameraExif(sample) // as a camera writes it, so the viewer has its metadata
    // One shooting day, five frames; the names fix their order.
    cull = world.mkdir(world.home, 'shoots', 'cull')
    for (const n of ['a', 'b', 'c', 'd', 'e']) {
      copyFileSync(sample, join(cull, `${n}.jpg`))
      utimesSync(join(cull, `${n}.jpg`), noon(2024, 6, 3), noon(2024, 6, 3))
    }
    // Two days: two frames on 1 May, one on 2 May.
    trip = world.mkdir(world.home, 'shoots', 'trip')
    for (const [n, day] of [['p1', 1], ['p2', 1], ['q1', 2]]) {
      copyFileSync(sample, join(trip, `${n}.jpg`))
      utimesSync(join(trip, `${n}.jpg`), noon(2024, 5, day), noon(2024, 5, day))
    }
    // A destination where the first file cannot be written: a folder holds its name.
    world.mkdir(world.home, 'blocked', 'a.jpg', 'inside')
    server = await startServer(world)
    context = await launchBrowser(world)
    page = context.pages()[0] || (await context.newPage())
    consoleErrors = collectPageErrors(page)
    await page.goto(server.url)
    await page.locator('.app[data-settings-loaded="true"]').waitFor({ timeout: 10000 })
  })

  after(async () => {
    const ended = await endRun({ context, server, world })
    assert.deepEqual(ended, { code: 0, signal: null })
  })

  const thumbs = () => page.locator('.filmstrip .thumbnail')
  const summary = () => page.locator('.fb__text').textContent()
  const crumbCount = () => page.locator('.bc__count').textContent()
  const chooser = () => page.locator('.folder-chooser')

  // Moves the page-drawn folder dialog to `path`, typed into its path field.
  async function goTo(path) {
    const field = chooser().locator('.folder-chooser__path')
    if ((await field.inputValue()) !== path) {
      await field.fill(path)
      await field.press('Enter')
    }
    await waitUntil(async () => (await field.inputValue()) === path, `the chooser at ${path}`)
    await waitUntil(async () => (await chooser().locator('.folder-chooser__list--busy').count()) === 0)
  }

  // Answers the page-drawn folder dialog with `path`.
  async function answerChooser(path, { title } = {}) {
    await chooser().waitFor({ timeout: 10000 })
    if (title) assert.equal(await chooser().locator('.folder-chooser__title').textContent(), title)
    await goTo(path)
    await chooser().getByRole('button', { name: 'Выбрать' }).click()
    await chooser().waitFor({ state: 'detached' })
  }

  async function openFolder(path) {
    await page.keyboard.press('Control+o')
    await answerChooser(path, { title: 'Выберите папку с фотографиями' })
  }

  async function waitForThumbs(n) {
    await waitUntil(async () => (await thumbs().count()) === n, `${n} thumbnails`)
  }

  async function exportSelection() {
    await page.locator('.sb').click()
    await page.locator('.sp__item').click()
  }

  async function clickThumb(i, modifiers = []) {
    await thumbs().nth(i).click({ modifiers })
  }

  it('filters narrow the strip; a rejected frame leaves "Без отклонённых" at once; the backslash key puts filters aside', async () => {
    await openFolder(cull)
    await waitForThumbs(5)
    assert.equal(await crumbCount(), '5 кадров')
    assert.equal(await summary(), 'Фильтры')

    await page.locator('.fb').click()
    await page.locator('.fp__radio', { hasText: 'Без отклонённых' }).click()
    assert.equal(await summary(), 'Без отклонённых')
    await waitForThumbs(5)

    await clickThumb(1) // b
    await page.keyboard.press('x')
    await waitForThumbs(4)
    await clickThumb(1) // now c; the press outside closed the panel
    await page.keyboard.press('r')
    await page.locator('.fb').click()
    await page.locator('.fp__dot[title="Красная"]').click()
    await waitForThumbs(1)
    assert.equal(await summary(), 'Без отклонённых · 1 цвет. меток')
    assert.match(await page.locator('.fb').getAttribute('class'), /fb--active/)
    await page.screenshot({ path: join(artifacts, 'filters.png') })

    // A press outside closes the panel; the filters stay.
    await page.locator('.pictures-viewer-above-filmstrip').click({ position: { x: 5, y: 5 } })
    await page.locator('.fp').waitFor({ state: 'detached' })

    await page.keyboard.press('Backslash')
    await waitForThumbs(5)
    assert.equal(await summary(), 'Фильтры')
    assert.doesNotMatch(await page.locator('.fb').getAttribute('class'), /fb--active/)
    await page.keyboard.press('Backslash')
    await waitForThumbs(1)
    assert.equal(await summary(), 'Без отклонённых · 1 цвет. меток')

    await page.locator('.fb').click()
    await page.locator('.fp__clear').click()
    await waitForThumbs(5)
    assert.equal(await page.locator('.fp__clear').isDisabled(), true)
    await page.locator('.fb').click()
  })

  it('exports a selection of three, one hidden by a filter, into a new folder', async () => {
    await clickThumb(0)
    await clickThumb(1, ['Control'])
    await clickThumb(2, ['Control'])
    await page.locator('.fb').click()
    await page.locator('.fp__radio', { hasText: 'Без отклонённых' }).click() // hides b
    await page.locator('.fb').click()
    await waitForThumbs(4)

    await page.locator('.sb').click()
    assert.equal(await page.locator('.sp__count').textContent(), '3')
    await page.locator('.sp__item').click()
    // A new folder, made in the page's chooser and picked there.
    await chooser().waitFor({ timeout: 10000 })
    assert.equal(await chooser().locator('.folder-chooser__title').textContent(), 'Выберите папку для экспорта')
    const out = join(world.home, 'out')
    await goTo(world.home)
    await chooser().locator('.folder-chooser__new').click()
    await chooser().locator('.folder-chooser__name').fill('out')
    await chooser().locator('.folder-chooser__create-button').click()
    await goTo(out)
    await chooser().getByRole('button', { name: 'Выбрать' }).click()

    const title = page.locator('.export-modal__title')
    await waitUntil(async () => (await title.count()) > 0 && (await title.textContent()) === 'Экспорт завершён')
    assert.equal(await page.locator('.export-modal__count').textContent(), '3 / 3')
    assert.match(await page.locator('.export-modal__fill').getAttribute('class'), /done/)
    await page.waitForTimeout(400) // the fade and the fill's last step, for the picture only
    await page.screenshot({ path: join(artifacts, 'export-done.png') })
    await page.locator('.export-progress-overlay').waitFor({ state: 'detached', timeout: 5000 })
    // Every file of the three frames, with the sidecars the marks wrote.
    assert.deepEqual(readdirSync(out).sort(), ['a.jpg', 'b.jpg', 'b.xmp', 'c.jpg', 'c.xmp'])
  })

  it('offers the subfolder "отбор" when the open folder is chosen, and exports there', async () => {
    await exportSelection()
    // The dialog starts where the last export went.
    await chooser().waitFor({ timeout: 10000 })
    await waitUntil(async () => (await chooser().locator('.folder-chooser__path').inputValue()) === join(world.home, 'out'))
    await answerChooser(cull)
    const dialog = page.getByRole('dialog', { name: 'Экспорт в подпапку' })
    await dialog.waitFor()
    const input = dialog.locator('.export-subfolder-modal__input')
    assert.equal(await input.inputValue(), 'отбор')
    await page.screenshot({ path: join(artifacts, 'export-subfolder.png') })
    await input.fill(' / ')
    assert.equal(await dialog.getByRole('button', { name: 'Экспортировать' }).isDisabled(), true)
    await input.fill('  отбор  ')
    await input.press('Enter')
    // The files themselves first: the overlay may come and go before it is looked for.
    const placed = () => (existsSync(join(cull, 'отбор')) ? readdirSync(join(cull, 'отбор')).filter((n) => !n.startsWith('.')) : [])
    await waitUntil(() => placed().length >= 5)
    await page.locator('.export-progress-overlay').waitFor({ state: 'detached', timeout: 10000 })
    assert.deepEqual(placed().sort(), ['a.jpg', 'b.jpg', 'b.xmp', 'c.jpg', 'c.xmp'])
  })

  it('shows a failed export in an alert', async () => {
    const alerted = new Promise((resolve) => page.once('dialog', async (d) => (await d.accept(), resolve([d.type(), d.message()]))))
    const before = consoleErrors.length
    await exportSelection()
    await answerChooser(join(world.home, 'blocked'))
    const [type, message] = await alerted
    assert.equal(type, 'alert')
    // The cause in words; the technical text only in the console.
    assert.equal(message, 'Не удалось экспортировать фотографии. Папка или файл с таким именем уже есть.')
    await page.locator('.export-progress-overlay').waitFor({ state: 'detached' })
    assert.ok(consoleErrors.slice(before).some((e) => e.startsWith('Ошибка экспорта:') && e.includes('is a directory')), consoleErrors.join('\n'))
    consoleErrors.length = before
  })

  it('asks for the day of a folder with two dates; back and forward ask again', async () => {
    await openFolder(trip)
    const modal = page.getByRole('dialog', { name: 'Выбор даты съёмки' })
    await modal.waitFor()
    const options = await modal.locator('.date-modal__option').evaluateAll((els) =>
      els.map((e) => [...e.children].map((c) => c.textContent)),
    )
    assert.deepEqual(options, [
      ['Все даты', '3'],
      ['четверг, 2 мая 2024 г.', '1'],
      ['среда, 1 мая 2024 г.', '2'],
    ])
    await modal.locator('.date-modal__option').nth(2).click()
    await page.screenshot({ path: join(artifacts, 'date-chooser.png') })
    await modal.getByRole('button', { name: 'Загрузить' }).click()
    await waitForThumbs(2)
    assert.equal(await crumbCount(), '2 кадра · среда, 1 мая 2024 г.')
    assert.equal(await summary(), 'Фильтры') // the load reset the filters

    await page.getByRole('button', { name: 'Назад' }).click()
    await waitForThumbs(5) // cull has one date: no question
    assert.equal(await page.locator('.bc').getAttribute('title'), cull)
    await page.getByRole('button', { name: 'Вперёд' }).click()
    await modal.waitFor()
    await modal.getByRole('button', { name: 'Отмена' }).click()
    assert.equal(await page.locator('.bc').getAttribute('title'), cull)
    await page.getByRole('button', { name: 'Вперёд' }).click()
    await modal.getByRole('button', { name: 'Загрузить' }).click() // all dates
    await waitForThumbs(3)
    assert.equal(await crumbCount(), '3 кадра')
  })

  it('folds a long path into the overflow menu, and a jump opens that folder', async () => {
    const segs = await page.locator('.bc__seg').allTextContents()
    assert.deepEqual(segs.map((s) => s.trim()), ['shoots', 'trip'])
    await page.getByRole('button', { name: 'Показать скрытые папки' }).click()
    const items = (await page.locator('.bc__overflow-item').allTextContents()).map((s) => s.trim())
    assert.deepEqual(items.slice(-2), [world.home.split('/').at(-2), 'home'])
    await page.screenshot({ path: join(artifacts, 'breadcrumb-overflow.png') })
    await page.locator('.bc__overflow-item', { hasText: /^\s*home\s*$/ }).click()
    await waitUntil(async () => (await page.locator('.bc').getAttribute('title')) === world.home)
    assert.deepEqual((await page.locator('.bc__seg').allTextContents()).map((s) => s.trim()), [world.home.split('/').at(-2), 'home'])
    assert.equal(await thumbs().count(), 0)
    // The frames carry camera EXIF, so nothing at all may have failed.
    assert.deepEqual(consoleErrors, [])
  })
})

async function waitUntil(check, what = 'condition') {
  for (let i = 0; i < 200; i++) {
    if (await check()) return
    await new Promise((r) => setTimeout(r, 50))
  }
  assert.fail(`timed out waiting for ${what}`)
}
