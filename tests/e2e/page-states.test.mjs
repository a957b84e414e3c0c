// SPDX-License-Identifier: GPL-3.0-or-later
// The page as a photographer meets it, in headless Chromium against the real
// program: the toolbar at several window widths, the dialogs by keyboard,
// and the states that need words (an unreadable frame, an empty folder,
// selected frames a filter hides, the grid).
import { after, before, describe, it } from 'node:test'
import assert from 'node:assert/strict'
import { symlinkSync, utimesSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { artifacts, collectPageErrors, endRun, launchBrowser, makeWorld, pollUntil, startServer } from './harness.mjs'
import { makeJPEG, writeSidecar } from './fixtures.mjs'

const LONG_NAME = 'IMG_20240501_свадьба_в_загородном_клубе_первый_танец_крупно_0047.jpg'

describe('the page as a photographer meets it', () => {
  let world, server, context, page, folder, empty, twoDays
  let consoleErrors = []
  const failedResponses = []

  before(async () => {
    world = makeWorld()
    // A long path, a long file name, marks to filter by.
    folder = world.mkdir(world.home, 'Фотографии', '2024', 'Свадьба Анны и Сергея в загородном клубе', 'Отобранные кадры для печати')
    makeJPEG(join(folder, LONG_NAME), { text: '1', color: '#3a5f7d' })
    writeSidecar(join(folder, LONG_NAME.replace(/\.jpg$/, '.xmp')), 5, 'Red')
    makeJPEG(join(folder, 'b.jpg'), { text: '2', color: '#7d3a3a' })
    writeSidecar(join(folder, 'b.xmp'), 4, 'Red')
    makeJPEG(join(folder, 'c.jpg'), { text: '3', color: '#3a7d4a' })
    writeSidecar(join(folder, 'c.xmp'), 1, '')
    makeJPEG(join(folder, 'd.jpg'), { text: '4', color: '#7d6a3a' })
    writeSidecar(join(folder, 'd.xmp'), -1, 'Green')
    // Frames the browser cannot show: a link to nowhere and a damaged file.
    symlinkSync(join(world.root, 'gone.jpg'), join(folder, 'e_broken_link.jpg'))
    writeFileSync(join(folder, 'f_damaged.jpg'), Buffer.from('not a picture at all'))
    empty = world.mkdir(world.home, 'Фотографии', 'Пустая')
    // Two shooting days (by the files' times, as they carry no EXIF): the
    // date chooser asks.
    twoDays = world.mkdir(world.home, 'Фотографии', 'Два дня')
    for (const [name, date] of [
      ['x.jpg', '2024-05-01T10:00:00'],
      ['y.jpg', '2024-05-02T10:00:00'],
      ['z.jpg', '2024-05-02T11:00:00'],
    ]) {
      makeJPEG(join(twoDays, name), { text: name[0] })
      utimesSync(join(twoDays, name), new Date(date), new Date(date))
    }

    server = await startServer(world, [folder])
    context = await launchBrowser(world)
    page = context.pages()[0] || (await context.newPage())
    consoleErrors = collectPageErrors(page)
    page.on('response', (r) => {
      if (r.status() >= 400) failedResponses.push(`${r.status()} ${decodeURIComponent(new URL(r.url()).pathname)}`)
    })
    await page.goto(server.url)
    await page.locator('.app[data-settings-loaded="true"]').waitFor({ timeout: 10000 })
    // The unreadable frames have no date: the chooser asks, "Все даты" first.
    await page.locator('.date-modal').waitFor()
    await page.keyboard.press('Enter')
    await waitFor(async () => (await page.locator('.thumbnail').count()) === 6, 'the six frames in the strip')
  })

  after(async () => {
    const ended = await endRun({ context, server, world })
    assert.deepEqual(ended, { code: 0, signal: null })
  })

  const shot = (name) => page.screenshot({ path: join(artifacts, `${name}.png`) })
  const thumb = (position) => page.locator(`.thumbnail[data-position="${position}"]`)
  const focused = () =>
    page.evaluate(() => {
      const el = document.activeElement
      return el ? `${el.tagName.toLowerCase()}.${[...el.classList].join('.')}` : ''
    })

  const waitFor = (fn, what, timeout = 10000) => pollUntil(fn, what, timeout)

  // The folder chooser of browser mode, opened with Ctrl+O, once it has
  // listed its start folder (which would replace a path typed earlier).
  async function openChooser() {
    await page.keyboard.press('Control+o')
    const chooser = page.locator('.folder-chooser')
    await chooser.waitFor()
    await waitFor(
      async () => (await chooser.locator('.folder-chooser__path').inputValue()) !== '' && !(await page.locator('.folder-chooser__list--busy').count()),
      'the chooser to list its start folder',
    )
    return chooser
  }

  // The chooser moved to `path`, which is then chosen.
  async function chooseFolder(path) {
    const chooser = await openChooser()
    await chooser.locator('.folder-chooser__path').fill(path)
    await chooser.locator('.folder-chooser__path').press('Enter')
    await waitFor(async () => !(await page.locator('.folder-chooser__list--busy').count()), 'the listing')
    await chooser.getByRole('button', { name: 'Выбрать' }).click()
    await chooser.waitFor({ state: 'detached' })
  }

  // Every toolbar item's box: the toolbar's own items and the breadcrumb's,
  // with whether the file area clips it.
  const toolbarBoxes = () =>
    page.evaluate(() => {
      const area = document.querySelector('.selected-file').getBoundingClientRect()
      const items = [
        ...document.querySelectorAll(
          '.bc > *, .selected-file > :not(.bc), .toolbar > :not(.selected-file), .culling-controls > *',
        ),
      ].filter((el) => !el.classList.contains('bc__spacer') && !el.classList.contains('culling-controls'))
      return items
        .map((el) => {
          const r = el.getBoundingClientRect()
          const inArea = el.closest('.selected-file') !== null
          return {
            name: el.className || el.tagName,
            text: el.textContent.trim().slice(0, 40),
            left: r.left,
            right: r.right,
            top: r.top,
            bottom: r.bottom,
            clipped: inArea && (r.right > area.right + 0.5 || r.left < area.left - 0.5),
            cut: el.scrollWidth > el.clientWidth + 1,
            fullWidth: el.scrollWidth,
          }
        })
        .filter((b) => b.right - b.left > 0)
    })

  it('keeps every toolbar item clear of the others from 1024 to 1920 px, with a long path, name and filters', async () => {
    await thumb(1).click()
    await waitFor(async () => (await page.locator('.selected-filename').textContent()) === LONG_NAME, 'the long name')
    // Filters: no rejected, at least 3 stars, red; the long-named frame passes.
    await page.locator('.fb').click()
    await page.locator('.fp__radio', { hasText: 'Без отклонённых' }).click()
    await page.locator('.fp__star').nth(2).click()
    await page.locator('.fp__dot').first().click()
    const radio = await page.locator('.fp__radio', { hasText: 'Без отклонённых' }).evaluate((el) => el.getBoundingClientRect().height)
    assert.ok(radio < 32, `"Без отклонённых" wraps (${radio} px high)`)
    await page.locator('.fb').click()
    assert.equal(await page.locator('.fb').getAttribute('title'), 'Без отклонённых · ≥ 3★ · 1 цвет. меток')

    for (const width of [1024, 1280, 1440, 1920]) {
      await page.setViewportSize({ width, height: 800 })
      // The toolbar settles within a few frames of the resize.
      let boxes = []
      await waitFor(async () => {
        const before = JSON.stringify(await toolbarBoxes())
        await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))))
        boxes = await toolbarBoxes()
        return JSON.stringify(boxes) === before
      }, `the toolbar at ${width} px to settle`)
      await shot(`toolbar-${width}`)

      for (let i = 0; i < boxes.length; i++) {
        for (let j = i + 1; j < boxes.length; j++) {
          const a = boxes[i]
          const b = boxes[j]
          const overlap = Math.min(a.right, b.right) - Math.max(a.left, b.left) > 0.5 && Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top) > 0.5
          assert.ok(!overlap, `at ${width} px "${a.name}" (${a.text}) overlaps "${b.name}" (${b.text})`)
        }
        assert.ok(!boxes[i].clipped, `at ${width} px "${boxes[i].name}" is clipped by the file area`)
        assert.ok(boxes[i].right <= width, `at ${width} px "${boxes[i].name}" is past the window's edge`)
      }
      const name = boxes.find((b) => b.name === 'selected-filename')
      assert.ok(name && name.right - name.left >= 120, `at ${width} px the file name is ${name && name.right - name.left} px wide`)
      const count = boxes.find((b) => b.name === 'bc__count')
      assert.ok(count && !count.cut, `at ${width} px the count is cut`)
      assert.equal(count.text, '6 кадров')
      // The open folder's name stays readable; parents fold into "…".
      const current = boxes.find((b) => b.name.includes('bc__seg--current'))
      assert.ok(current.right - current.left >= 48, `at ${width} px the open folder is ${current.right - current.left} px wide`)
      // A parent folder is shown whole up to its cap (240 px), or folded.
      for (const seg of boxes.filter((b) => b.name === 'bc__seg')) {
        assert.ok(!seg.cut || seg.right - seg.left >= 239, `at ${width} px the folder "${seg.text}" is cut`)
      }
    }
    // The widest window shows the parent folder; the narrowest folds it.
    await page.setViewportSize({ width: 1024, height: 800 })
    await waitFor(async () => (await page.locator('.bc__seg').count()) === 1, 'the parent folder to fold at 1024 px')
    await page.setViewportSize({ width: 1920, height: 800 })
    await waitFor(async () => (await page.locator('.bc__seg').count()) === 2, 'the parent folder back at 1920 px')
    await page.setViewportSize({ width: 1280, height: 800 })
    await page.locator('.fb').click()
    await page.locator('.fp__clear').click()
    await page.keyboard.press('Escape')
    await page.locator('.fp').waitFor({ state: 'detached' })
    assert.equal(await focused(), 'button.fb')
  })

  it('shows a quiet placeholder for frames the browser cannot show, in the strip and the viewer', async () => {
    // Every thumbnail in view has been asked for.
    for (const p of [5, 6]) await thumb(p).locator('.unreadable-frame').waitFor()
    assert.equal(await thumb(5).locator('.unreadable-frame').textContent(), 'Файл не читается')
    assert.equal(await thumb(5).locator('img').count(), 0)
    await thumb(5).click()
    await page.locator('.pictures-viewer .unreadable-frame--large').waitFor()
    assert.match(await page.locator('.pictures-viewer .unreadable-frame').textContent(), /Файл не читается/)
    await shot('unreadable-link')
    await thumb(6).click()
    await page.locator('.pictures-viewer .unreadable-frame--large').waitFor()
    await shot('unreadable-damaged')
    // No picture anywhere is left broken (loaded with no size).
    const broken = await page.evaluate(() => [...document.querySelectorAll('img')].filter((i) => i.complete && i.naturalWidth === 0).map((i) => i.src))
    assert.deepEqual(broken, [])
    assert.deepEqual(consoleErrors.filter((e) => !e.startsWith('Failed to load resource')), [])
  })

  it('says how many selected frames a filter hides, and what a mark key did to them', async () => {
    await thumb(3).click()
    await page.keyboard.press('Control+a')
    // At least 4 stars: two of the six selected frames stay in view.
    await page.locator('.fb').click()
    await page.locator('.fp__star').nth(3).click()
    await page.locator('.fb').click()
    const note = page.locator('.toolbar-hidden-note')
    await note.waitFor()
    assert.equal(await note.textContent(), '+4 скрыто')
    assert.match(await note.getAttribute('title'), /^Выбрано ещё 4 кадра, скрытых фильтром/)
    await page.locator('.sb').click()
    assert.equal(await page.locator('.sp__hidden-note').textContent(), 'Из них скрыто фильтром: 4 кадра')
    assert.equal(await page.locator('.sp__count').textContent(), '6')
    await shot('hidden-selection')
    await page.keyboard.press('Escape')
    await page.locator('.sp').waitFor({ state: 'detached' })

    // Only the 1-star frame selected, then filtered out: a key still marks it, and says so.
    await page.locator('.fb').click()
    await page.locator('.fp__clear').click()
    await page.locator('.fb').click()
    await thumb(3).click()
    await page.locator('.fb').click()
    await page.locator('.fp__star').nth(3).click()
    await page.locator('.fb').click()
    await page.keyboard.press('2')
    const notice = page.locator('.page-notice')
    await notice.waitFor()
    assert.equal(await notice.textContent(), 'Рейтинг 2★ поставлен: 1 кадр, скрытый фильтром')
    await shot('hidden-mark-notice')
    await page.keyboard.press('1') // back as it was
    await page.locator('.fb').click()
    await page.locator('.fp__clear').click()
    await page.locator('.fb').click()
  })

  it('shows the strip\'s badges in grid cells, and a click on a cell shows that frame alone', async () => {
    await thumb(1).click()
    await thumb(2).click({ modifiers: ['Control'] })
    await thumb(4).click({ modifiers: ['Control'] })
    const cells = page.locator('.grid-container--multi .image-item')
    await waitFor(async () => (await cells.count()) === 3, 'a grid of three')
    assert.equal(await cells.nth(0).locator('.thumbnail-rating span').count(), 5)
    assert.equal(await cells.nth(1).locator('.thumbnail-label--red').count(), 1)
    assert.equal(await cells.nth(2).locator('.thumbnail-rejected').count(), 1)
    assert.equal(await cells.nth(2).locator('.thumbnail-label--green').count(), 1)
    await waitFor(async () => (await page.locator('.render-progress').count()) === 0, 'the grid to load')
    await shot('grid-badges')
    await cells.nth(1).click()
    await waitFor(async () => (await page.locator('.thumbnail.selected').count()) === 1, 'a single selection')
    assert.equal(await page.locator('.thumbnail.selected').getAttribute('data-position'), '2')
    assert.equal(await page.locator('.selected-filename').textContent(), 'b.jpg')
  })

  it('shows that a large image is loading until it is there', async () => {
    // The viewer's picture of c.jpg is held back until the indicator was seen.
    let release
    const held = new Promise((r) => (release = r))
    await page.route(/\/local\/.*c\.jpg/, async (route) => {
      await held
      await route.continue()
    })
    await thumb(3).click()
    const loading = page.locator('.viewer-loading')
    await loading.waitFor()
    assert.equal((await loading.textContent()).trim(), 'Загрузка…')
    await page.waitForFunction(() => getComputedStyle(document.querySelector('.viewer-loading')).opacity === '1')
    await shot('viewer-loading')
    release()
    await loading.waitFor({ state: 'detached' })
    await page.unroute(/\/local\/.*c\.jpg/)
  })

  it('lists every key in an opaque help panel', async () => {
    await page.keyboard.press('Shift+Slash')
    const help = page.locator('.shortcut-help-overlay')
    await help.waitFor()
    const text = await help.textContent()
    for (const key of ['W', 'I', 'Home', 'End', '\\', 'Ё', 'Ctrl']) assert.ok(text.includes(key), `the help lacks ${key}`)
    assert.ok(!text.includes('Cmd'), 'the help names Cmd on Linux')
    const bg = await help.evaluate((el) => getComputedStyle(el).backgroundColor)
    assert.equal(bg, 'rgb(27, 27, 27)')
    await shot('help')
    await page.keyboard.press('Shift+Slash')
    await help.waitFor({ state: 'detached' })
  })

  it('closes the breadcrumb\'s "…" menu and context menu on Escape, giving the focus back', async () => {
    await page.setViewportSize({ width: 1024, height: 800 })
    const more = page.locator('.bc__overflow-btn')
    await more.focus()
    await page.keyboard.press('Enter')
    await page.locator('.bc__overflow-menu').waitFor()
    const items = page.locator('.bc__overflow-item')
    assert.equal(await page.evaluate(() => document.activeElement === document.querySelector('.bc__overflow-item')), true)
    await page.keyboard.press('ArrowDown')
    assert.equal(await page.evaluate(() => document.activeElement.textContent.trim()), (await items.nth(1).textContent()).trim())
    assert.equal(await items.last().textContent().then((t) => t.trim()), 'Свадьба Анны и Сергея в загородном клубе')
    await shot('overflow-menu')
    await page.keyboard.press('Escape')
    await page.locator('.bc__overflow-menu').waitFor({ state: 'detached' })
    assert.equal(await focused(), 'button.bc__overflow-btn')

    const current = page.locator('.bc__seg--current')
    await current.click({ button: 'right', force: true }) // the open folder is aria-disabled, its menu is not
    const menu = page.locator('.bc-ctx')
    await menu.waitFor()
    assert.deepEqual(await menu.locator('.bc-ctx__item').allTextContents().then((t) => t.map((s) => s.trim())), [
      'Скопировать полный путь',
      'Показать в папке',
    ])
    await shot('context-menu')
    await page.keyboard.press('Escape')
    await menu.waitFor({ state: 'detached' })
    await page.setViewportSize({ width: 1280, height: 800 })
  })

  it('keeps the focus inside the folder chooser, in its list after Enter, and closes it with Escape', async () => {
    const filter = page.locator('.fb')
    await filter.focus()
    const chooser = await openChooser()
    await chooser.locator('.folder-chooser__path').fill(join(world.home, 'Фотографии'))
    await chooser.locator('.folder-chooser__path').press('Enter')
    await waitFor(async () => (await chooser.locator('.folder-chooser__folder').count()) === 3, 'the three folders')
    // Tab goes round inside the dialog.
    for (let i = 0; i < 12; i++) {
      await page.keyboard.press(i % 4 === 3 ? 'Shift+Tab' : 'Tab')
      assert.ok(await page.evaluate(() => !!document.activeElement.closest('.folder-chooser')), `Tab ${i + 1} left the dialog`)
    }
    // Into the list, down to "Два дня"? The names sort: 2024, Два дня, Пустая.
    await chooser.locator('.folder-chooser__folder').first().focus()
    await page.keyboard.press('ArrowDown')
    assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Два дня')
    await page.keyboard.press('ArrowUp')
    await page.keyboard.press('Enter')
    await waitFor(async () => (await chooser.locator('.folder-chooser__path').inputValue()) === join(world.home, 'Фотографии', '2024'), 'the folder 2024')
    await waitFor(async () => (await focused()) === 'button.folder-chooser__folder', 'the focus in the new list')
    assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Свадьба Анны и Сергея в загородном клубе')
    await shot('folder-chooser-keys')
    await page.keyboard.press('Escape')
    await chooser.waitFor({ state: 'detached' })
    assert.equal(await focused(), 'button.fb')
    // The open folder did not change.
    assert.equal(await page.locator('.bc').getAttribute('title'), folder)
  })

  it('chooses a shooting day by keyboard and by double click', async () => {
    const dialog = page.locator('.date-modal')
    await chooseFolder(twoDays)
    await dialog.waitFor()
    assert.equal(await focused(), 'button.date-modal__option.active')
    await shot('date-chooser')
    await page.keyboard.press('ArrowDown')
    await page.keyboard.press('ArrowDown')
    await page.keyboard.press('ArrowDown') // the last day stays
    assert.equal(await page.locator('.date-modal__option.active').count(), 1)
    const option = (i) => page.locator('.date-modal__option').nth(i)
    assert.equal(await option(2).getAttribute('aria-pressed'), 'true')
    assert.equal(await focused(), 'button.date-modal__option.active')
    const days = [await option(1).textContent(), await option(2).textContent()]
    const count = (text) => Number(text.match(/(\d+)$/)[1])
    assert.deepEqual(days.map(count).sort(), [1, 2])
    await page.keyboard.press('Enter')
    await dialog.waitFor({ state: 'detached' })
    await waitFor(async () => (await page.locator('.thumbnail').count()) === count(days[1]), 'the frames of the last day')
    assert.match(await page.locator('.bc__count').textContent(), / · /)

    await chooseFolder(twoDays)
    await dialog.waitFor()
    await option(1).dblclick()
    await dialog.waitFor({ state: 'detached' })
    await waitFor(async () => (await page.locator('.thumbnail').count()) === count(days[0]), 'the frames of the first day')
  })

  it('says that an empty folder has no photographs', async () => {
    await chooseFolder(empty)
    const message = page.locator('.viewer-message')
    await message.waitFor()
    assert.equal(await message.locator('.viewer-message__title').textContent(), 'В этой папке нет фотографий')
    await shot('empty-folder')
    // With the help over it, nothing of the message shows through.
    await page.keyboard.press('Shift+Slash')
    await page.locator('.shortcut-help-overlay').waitFor()
    await shot('empty-folder-help')
    await page.keyboard.press('Shift+Slash')

    // The only failed requests were the pictures of the unreadable frames;
    // the page itself logged no error.
    assert.deepEqual(
      consoleErrors.filter((e) => !e.startsWith('Failed to load resource')),
      [],
    )
    for (const failed of failedResponses) assert.match(failed, /e_broken_link\.jpg$/)
  })
})
