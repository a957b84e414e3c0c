// SPDX-License-Identifier: GPL-3.0-or-later
// A folder given on the command line (`brivanto --browser FOLDER`) opens
// through the page's own folder steps, as if chosen in the dialog.
import { after, before, describe, it } from 'node:test'
import assert from 'node:assert/strict'
import { join } from 'node:path'
import { launchBrowser, makeWorld, startServer } from './harness.mjs'
import { makeJPEG } from './fixtures.mjs'

// Starts the program with `arg`, opens the page and records its bound calls,
// their answers and its console errors.
async function openWith(world, arg) {
  const run = { calls: [], answers: [], errors: [] }
  run.server = await startServer(world, [arg])
  run.context = await launchBrowser(world)
  run.page = run.context.pages()[0] || (await run.context.newPage())
  run.page.on('request', (r) => {
    const url = new URL(r.url())
    if (url.pathname.startsWith('/api/call/')) run.calls.push([url.pathname.slice(10), JSON.parse(r.postData() || '[]')])
  })
  run.page.on('response', async (r) => {
    const url = new URL(r.url())
    if (url.pathname.startsWith('/api/call/')) run.answers.push([url.pathname.slice(10), await r.json().catch(() => null)])
  })
  run.page.on('console', (m) => {
    if (m.type() === 'error') run.errors.push(m.text())
  })
  await run.page.goto(run.server.url)
  await run.page.locator('.app[data-settings-loaded="true"]').waitFor({ timeout: 10000 })
  run.called = (m) => run.calls.filter(([name]) => name === m)
  // Polls a condition on what was recorded, for up to five seconds.
  run.until = async (condition) => {
    for (let i = 0; i < 100 && !condition(); i++) await run.page.waitForTimeout(50)
    return condition()
  }
  run.answer = async (m) => {
    await run.until(() => run.answers.some(([name]) => name === m))
    return run.answers.find(([name]) => name === m)?.[1]
  }
  run.close = async () => {
    await run.context?.close()
    const ended = await run.server?.stop()
    assert.deepEqual(ended, { code: 0, signal: null })
    assert.doesNotMatch(run.server.stderr, /AddressSanitizer|LeakSanitizer|runtime error:/)
  }
  return run
}

describe('a start folder on the command line', () => {
  let world, card
  before(() => {
    world = makeWorld()
    card = world.mkdir(world.home, 'Card 1')
    for (const name of ['a', 'b', 'c']) makeJPEG(join(card, `${name}.jpg`), { width: 64, height: 48 })
  })
  after(() => world?.remove())

  it('opens the folder of the photograph given, once, without the dialog', async () => {
    const run = await openWith(world, join(card, 'b.jpg'))
    try {
      await run.answer('ScanDateGroups')
      assert.deepEqual(run.called('ScanDateGroups'), [['ScanDateGroups', [card]]])
      assert.equal(run.called('OpenFolderDialog').length, 0)
      await run.page.locator(`.bc[title="${card}"]`).waitFor({ timeout: 10000 })
      assert.equal((await run.page.locator('.bc__count').textContent()).trim(), '3 кадра')
      // A reload does not open it again: the second take answers nothing,
      // and the page stays on its empty state.
      await run.page.reload()
      await run.page.locator('.app[data-settings-loaded="true"]').waitFor({ timeout: 10000 })
      const taken = () => run.answers.filter(([m]) => m === 'TakeStartFolder')
      await run.until(() => taken().length >= 2)
      assert.deepEqual(
        taken().map(([, a]) => a),
        [{ result: card }, { result: '' }],
      )
      await run.page.locator('.bc__empty', { hasText: 'Папка не выбрана' }).waitFor({ timeout: 10000 })
      assert.equal(run.called('ScanDateGroups').length, 1)
    } finally {
      await run.close()
    }
  })

  it('leaves the empty state with the usual error for a folder that is not there', async () => {
    const gone = join(world.root, 'gone')
    const run = await openWith(world, gone)
    try {
      await run.answer('ScanDateGroups')
      assert.deepEqual(run.called('ScanDateGroups'), [['ScanDateGroups', [gone]]])
      await run.until(() => run.errors.some((e) => e.startsWith('Ошибка при анализе дат съёмки:')))
      assert.equal(await run.page.locator('.bc__empty').textContent(), 'Папка не выбрана')
      assert.match(await run.page.locator('body').innerText(), /Откройте папку с фотографиями/)
      assert.ok(run.errors.some((e) => e.startsWith('Ошибка при анализе дат съёмки:')), run.errors.join('\n'))
      assert.equal(run.called('ListFiles').length + run.called('ListFilesForSelection').length, 0)
    } finally {
      await run.close()
    }
  })
})
