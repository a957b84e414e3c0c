// The only module that talks to the backend: bound calls over
// POST /api/call/<Method> and events over one shared EventSource.

// An Error that also says how the call failed: `network` (no answer at all)
// or the HTTP `status` of the answer (200 when the method itself failed).
function failure(message, how) {
  return Object.assign(new Error(message), how)
}

export async function call(method, ...args) {
  let response
  try {
    response = await fetch(`/api/call/${encodeURIComponent(method)}`, {
      method: 'POST',
      credentials: 'same-origin',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(args),
    })
  } catch (err) {
    throw failure(`${method}: ${err && err.message ? err.message : err}`, { network: true })
  }
  let body = null
  try {
    body = await response.json()
  } catch {
    // A body that is not JSON (e.g. the plain "forbidden") leaves only the status.
  }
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
  source = new EventSource('/api/events')
  source.onmessage = dispatch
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
