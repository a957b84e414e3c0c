// SPDX-License-Identifier: GPL-3.0-or-later
// The server's event stream (server-sent events), read with fetch instead of
// EventSource: EventSource hands out every event of a chunk in one task, and
// a listing of 50,000 frames sends 50,001 events in bursts, which held the
// page for seconds. Here events are handed out a few milliseconds' worth at
// a time, with a turn for the page in between. The wire is the same.
import { yieldToPage } from './yieldToPage.js'

const SLICE_MS = 6
const RETRY_MS = 1000

// Calls `onMessage({ data })` for each message; reconnects, as EventSource
// does, when the stream ends or fails. `close()` ends it for good.
export function openEventStream(url, onMessage, { fetchImpl = (...a) => fetch(...a), yieldNow = yieldToPage, retryMs = RETRY_MS } = {}) {
  const abort = new AbortController()
  let closed = false
  ;(async () => {
    while (!closed) {
      try {
        const response = await fetchImpl(url, {
          credentials: 'same-origin',
          headers: { Accept: 'text/event-stream' },
          signal: abort.signal,
        })
        if (response.ok && response.body) await readMessages(response.body.getReader(), onMessage, yieldNow, () => closed)
      } catch {
        // A dropped connection: try again below, as EventSource would.
      }
      if (!closed) await new Promise((resolve) => setTimeout(resolve, retryMs))
    }
  })()
  return {
    close() {
      closed = true
      abort.abort()
    },
  }
}

async function readMessages(reader, onMessage, yieldNow, isClosed) {
  const decoder = new TextDecoder()
  let buffer = ''
  let sliceStart = performance.now()
  for (;;) {
    const { done, value } = await reader.read()
    if (done || isClosed()) return
    buffer += decoder.decode(value, { stream: true }).replace(/\r\n?/g, '\n')
    let pos = 0
    let end
    while ((end = buffer.indexOf('\n\n', pos)) !== -1) {
      const data = messageData(buffer.slice(pos, end))
      pos = end + 2
      if (data !== null) onMessage({ data })
      if (performance.now() - sliceStart > SLICE_MS) {
        await yieldNow()
        if (isClosed()) return
        sliceStart = performance.now()
      }
    }
    buffer = buffer.slice(pos)
  }
}

// The data of one message: its "data:" lines joined by line feeds; null for
// a message without data (a comment such as the keep-alive ping).
function messageData(block) {
  let data = null
  for (const line of block.split('\n')) {
    if (!line.startsWith('data')) continue
    if (line.length > 4 && line[4] !== ':') continue // another field, such as "dataset"
    let value = line.slice(5)
    if (value.startsWith(' ')) value = value.slice(1)
    data = data === null ? value : `${data}\n${value}`
  }
  return data
}
