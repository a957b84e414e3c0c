// SPDX-License-Identifier: GPL-3.0-or-later
// Starts `brivanto --browser` with its own temporary home, configuration and
// cache folders, and Debian's Chromium with an empty profile.
import assert from 'node:assert/strict'
import { spawn } from 'node:child_process'
import { chownSync, mkdtempSync, mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs'
import { createRequire } from 'node:module'
import { tmpdir } from 'node:os'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { randomBytes } from 'node:crypto'

const here = dirname(fileURLToPath(import.meta.url))
// playwright-core comes from the page's own devDependencies.
const require = createRequire(join(here, '../../frontend/package.json'))
export const { chromium } = require('playwright-core')

export const artifacts = process.env.BRIVANTO_E2E_ARTIFACTS || join(here, '../../test-results/e2e')

export const CHROMIUM_FLAGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
]

// The ordinary user the program runs as when permissions must count.
export const NOBODY = 65534

// Hands `path` and everything below it to NOBODY.
export function giveToNobody(path) {
  chownSync(path, NOBODY, NOBODY)
  for (const entry of readdirSync(path, { withFileTypes: true })) {
    const p = join(path, entry.name)
    if (entry.isDirectory()) giveToNobody(p)
    else chownSync(p, NOBODY, NOBODY)
  }
}

// A temporary world for one program run: home, configuration and cache.
export function makeWorld() {
  const root = mkdtempSync(join(tmpdir(), 'brivanto-e2e-'))
  const world = {
    root,
    home: join(root, 'home'),
    config: join(root, 'config'),
    cache: join(root, 'cache'),
    mkdir(...parts) {
      const p = join(...parts)
      mkdirSync(p, { recursive: true })
      return p
    },
    writeSettings(settings) {
      const dir = world.mkdir(world.config, 'Brivanto')
      writeFileSync(join(dir, 'settings.json'), JSON.stringify(settings))
    },
    // What the program's settings file holds; nothing until it stored a choice.
    readSettings() {
      try {
        return JSON.parse(readFileSync(join(world.config, 'Brivanto', 'settings.json'), 'utf8'))
      } catch (err) {
        if (err.code === 'ENOENT') return {}
        throw err
      }
    },
    remove() {
      rmSync(root, { recursive: true, force: true })
    },
  }
  mkdirSync(world.home)
  return world
}

// Runs the program in browser mode, with `args` after the options (a start
// folder); resolves once it printed its address. The token goes in the
// environment, or in a file with `tokenFile`; `asNobody` runs the program
// as an ordinary user (the tests run as root, whom no permission stops),
// so the world must be theirs.
export async function startServer(world, args = [], { tokenFile = false, asNobody = false } = {}) {
  const bin = process.env.BRIVANTO_BIN
  if (!bin) throw new Error('BRIVANTO_BIN is not set (use tests/e2e/run.sh)')
  const token = randomBytes(16).toString('hex')
  const env = {
    ...process.env,
    HOME: world.home,
    XDG_CONFIG_HOME: world.config,
    XDG_CACHE_HOME: world.cache,
  }
  delete env.BRIVANTO_TOKEN
  const options = ['--browser', '--port', '0', '--no-open']
  if (tokenFile) {
    const file = join(world.root, 'token')
    writeFileSync(file, `${token}\n`, { mode: 0o600 })
    if (asNobody) chownSync(file, NOBODY, NOBODY)
    options.push('--token-file', file)
  } else {
    env.BRIVANTO_TOKEN = token
  }
  const [command, commandArgs] = asNobody
    ? ['/usr/bin/setpriv', [`--reuid=${NOBODY}`, `--regid=${NOBODY}`, '--clear-groups', bin, ...options, ...args]]
    : [bin, [...options, ...args]]
  const child = spawn(command, commandArgs, { env, stdio: ['ignore', 'pipe', 'pipe'] })
  // `url` is the printed address, `loopback` its origin; `origin` is the
  // page's own (where the printed address leads).
  const server = { child, token, stdout: '', stderr: '', url: '', loopback: '', origin: '' }
  child.stderr.on('data', (d) => (server.stderr += d))
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })))
  server.exited = exited

  await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`no address within 30 s; stderr:\n${server.stderr}`)), 30000)
    child.stdout.on('data', (d) => {
      server.stdout += d
      const m = server.stdout.match(/^Brivanto: (http:\/\/127\.0\.0\.1:(\d+)\/\?token=([0-9a-f]+))\n/)
      if (m) {
        clearTimeout(timer)
        server.url = m[1]
        server.loopback = `http://127.0.0.1:${m[2]}`
        resolve()
      }
    })
    exited.then(({ code, signal }) => {
      clearTimeout(timer)
      reject(new Error(`brivanto exited (${code ?? signal}) before serving; stderr:\n${server.stderr}`))
    })
  })
  const handOff = await fetch(server.url, { redirect: 'manual' })
  server.origin = handOff.status === 302 ? new URL(handOff.headers.get('location')).origin : server.loopback
  // Asks the program to quit the way a terminal would; resolves with how it ended.
  server.stop = async () => {
    if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM')
    const timer = setTimeout(() => child.kill('SIGKILL'), 20000)
    const result = await exited
    clearTimeout(timer)
    return result
  }
  return server
}

export async function launchBrowser(world) {
  const profile = world.mkdir(world.root, 'chromium-profile')
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: CHROMIUM_FLAGS,
    viewport: { width: 1280, height: 800 },
    locale: 'ru-RU',
  })
  return context
}

// The page's console errors and uncaught exceptions, as they happen.
export function collectPageErrors(page) {
  const errors = []
  page.on('console', (m) => {
    if (m.type() === 'error') errors.push(m.text())
  })
  page.on('pageerror', (e) => errors.push(String(e)))
  return errors
}

// Closes the browser, stops the program and removes the world; resolves
// with how the program ended.
export async function endRun({ context, server, world }) {
  await context?.close()
  const ended = await server?.stop()
  world?.remove()
  return ended
}

// Polls `fn` every 50 ms until it returns something truthy, which it then
// returns; fails with `what` and the last answer after `timeout` ms.
export async function pollUntil(fn, what, timeout) {
  const end = Date.now() + timeout
  let last
  while (Date.now() < end) {
    last = await fn()
    if (last) return last
    await new Promise((r) => setTimeout(r, 50))
  }
  assert.fail(`timed out waiting for ${what}; last: ${JSON.stringify(last)}`)
}
