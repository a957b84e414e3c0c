// SPDX-License-Identifier: GPL-3.0-or-later
// The only module that talks to the backend: bound calls over
// POST /api/call/<Method> and events over one shared event stream.
import { parseAnswerInSlices } from './lib/jsonSlices.js'
import { yieldToPage } from './lib/yieldToPage.js'
import { openEventStream } from './lib/eventStream.js'

// An Error that also says how the call failed: `network` (no answer at all)
// or the HTTP `status` of the answer (200 when the method itself failed).
function failure(message, how) {
  return Object.assign(new Error(message), how)
}

export async function call(method, ...args) {
  const response = await post(method, args)
  let body = null
  try {
    body = await response.json()
  } catch {
    // A body that is not JSON (e.g. the plain "forbidden") leaves only the status.
  }
  return resultOf(method, response, body)
}

// The same for answers that may be large (a folder listing): the JSON is
// parsed a slice at a time, so the page keeps painting meanwhile.
export async function callSliced(method, ...args) {
  const response = await post(method, args)
  let body = null
  try {
    body = await parseAnswerInSlices(await readTextInSlices(response))
  } catch {
    // Not JSON: only the status is left, as above.
  }
  return resultOf(method, response, body)
}

// response.text() decodes the whole body in one task; read and decode it as
// it arrives instead, giving the page a turn after every megabyte.
async function readTextInSlices(response) {
  if (!response.body?.getReader) return response.text()
  const reader = response.body.getReader()
  const decoder = new TextDecoder()
  const parts = []
  let sinceYield = 0
  for (;;) {
    const { done, value } = await reader.read()
    if (done) break
    parts.push(decoder.decode(value, { stream: true }))
    sinceYield += value.byteLength
    if (sinceYield >= 1 << 20) {
      sinceYield = 0
      await yieldToPage()
    }
  }
  parts.push(decoder.decode())
  return parts.join('')
}

// A reload or a closed window cuts the calls still waiting (a folder
// dialog, say); the page that made them is gone, so they are not failures
// to report: they never settle.
let leaving = false
if (typeof window !== 'undefined') {
  window.addEventListener('beforeunload', () => (leaving = true))
  window.addEventListener('pagehide', () => (leaving = true))
  window.addEventListener('pageshow', () => (leaving = false))
}

async function post(method, args) {
  try {
    return await fetch(`/api/call/${encodeURIComponent(method)}`, {
      method: 'POST',
      credentials: 'same-origin',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(args),
    })
  } catch (err) {
    if (leaving) return new Promise(() => {})
    throw failure(`${method}: ${err && err.message ? err.message : err}`, { network: true })
  }
}

function resultOf(method, response, body) {
  if (body && typeof body === 'object' && typeof body.error === 'string') {
    throw failure(body.error, { status: response.status })
  }
  if (!response.ok) {
    throw failure(`${method}: HTTP ${response.status}`, { status: response.status })
  }
  if (!body || typeof body !== 'object' || !('result' in body)) {
    throw failure(`${method}: malformed answer`, { status: response.status })
  }
  return body.result
}

const listeners = new Map() // event name -> Set of listener functions
let source = null

function dispatch(message) {
  let event
  try {
    event = JSON.parse(message.data)
  } catch {
    return
  }
  if (!event || typeof event.name !== 'string') return
  const set = listeners.get(event.name)
  if (!set) return
  const data = Array.isArray(event.data) ? event.data : []
  // A copy, so a listener may unsubscribe itself while it runs.
  for (const fn of [...set]) {
    try {
      fn(...data)
    } catch (err) {
      console.error(err)
    }
  }
}

function ensureSource() {
  if (source) return
  source = openEventStream('/api/events', dispatch)
}

function closeSourceIfIdle() {
  if (source && listeners.size === 0) {
    source.close()
    source = null
  }
}

// Subscribes `listener` to `name`; it receives the elements of the event's
// data as its arguments. Returns the function that ends the subscription.
export function on(name, listener) {
  let set = listeners.get(name)
  if (!set) {
    set = new Set()
    listeners.set(name, set)
  }
  // Wrapped so the same function can be subscribed twice and ended separately.
  const entry = (...args) => listener(...args)
  set.add(entry)
  ensureSource()
  let ended = false
  return () => {
    if (ended) return
    ended = true
    set.delete(entry)
    if (set.size === 0) listeners.delete(name)
    closeSourceIfIdle()
  }
}
