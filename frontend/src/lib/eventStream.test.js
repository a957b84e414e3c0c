// SPDX-License-Identifier: GPL-3.0-or-later
import { describe, expect, it } from 'vitest'
import { openEventStream } from './eventStream.js'

// A response body that hands out the given chunks, then ends.
function body(chunks) {
  const encoder = new TextEncoder()
  let i = 0
  return {
    getReader: () => ({
      read: async () => (i < chunks.length ? { done: false, value: encoder.encode(chunks[i++]) } : { done: true }),
    }),
  }
}

// Opens a stream over the given connections' chunks and collects the data
// of every message until `count` have arrived.
function collect(connections, count, options = {}) {
  return new Promise((resolve) => {
    const got = []
    let n = 0
    const fetchImpl = async () => ({ ok: true, body: body(connections[Math.min(n++, connections.length - 1)]) })
    const stream = openEventStream(
      '/api/events',
      ({ data }) => {
        got.push(data)
        if (got.length === count) {
          stream.close()
          resolve({ got, connections: n })
        }
      },
      { fetchImpl, retryMs: 0, ...options },
    )
  })
}

describe('openEventStream', () => {
  it('splits messages across chunks, skips comments and joins data lines', async () => {
    const { got } = await collect(
      [['data: {"a":1}\n\n: ping\n\nda', 'ta: x\ndata:y\n', '\ndata: ü\r\n\r\nevent: e\ndataset: no\n\n']],
      3,
    )
    expect(got).toEqual(['{"a":1}', 'x\ny', 'ü'])
  })

  it('hands out a burst in order and connects again after the stream ends', async () => {
    const burst = Array.from({ length: 5000 }, (_, i) => `data: ${i}\n\n`).join('')
    const { got, connections } = await collect([[burst], ['data: again\n\n']], 5001)
    expect(got.length).toBe(5001)
    expect(got[4999]).toBe('4999')
    expect(got[5000]).toBe('again')
    expect(connections).toBe(2)
  })
})
