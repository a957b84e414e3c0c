// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a Chromium trace of the page: its main-thread tasks, and with
// BENCH_DETAIL set what the longest of them spent their time on.
// Main-thread tasks of the page as the browser traced them: wall time, and
// CPU time (thread time), which other processes on a loaded machine do not
// inflate.
// With BENCH_DETAIL set, image decoding, rasterising and garbage collection
// are traced too, so that a long task says what it was.
// BENCH_CATEGORIES=loading,blink.net adds more.
export async function traceStart(browser, page) {
  const categories = ['devtools.timeline', 'disabled-by-default-devtools.timeline']
  if (process.env.BENCH_DETAIL) categories.push('blink', 'cc', 'v8', 'disabled-by-default-cc.debug')
  categories.push(...(process.env.BENCH_CATEGORIES?.split(',') ?? []))
  await browser.startTracing(page, { categories })
}
// Self time by function in a CPU profile, the most first; only the samples
// taken from `from` to `to` (trace clock, microseconds) when given.
export function profilePlaces(profile, from = -Infinity, to = Infinity) {
  const byId = new Map(profile.nodes.map((n) => [n.id, n]))
  const byPlace = new Map()
  let at = profile.startTime
  profile.samples.forEach((id, k) => {
    const delta = profile.timeDeltas[k] || 0
    at += delta
    if (at < from || at > to) return
    const f = byId.get(id).callFrame
    const place = `${f.functionName || '(anonymous)'} ${f.url.split('/').pop()}:${f.lineNumber + 1}`
    byPlace.set(place, (byPlace.get(place) || 0) + delta / 1000)
  })
  return [...byPlace].sort((a, b) => b[1] - a[1])
}
// The trace's events one object at a time: a long step (50,000 saves)
// traces more than fits in one string. Keeps what `keep` accepts.
function traceEvents(buffer, keep) {
  const events = []
  let depth = 0
  let inString = false
  let escaped = false
  let start = -1
  // Objects inside the events array sit at depth 1 (an array) or 2 ({"traceEvents": [...]}).
  const top = buffer[0] === 0x5b ? 1 : 2
  for (let i = 0; i < buffer.length; i++) {
    const c = buffer[i]
    if (inString) {
      if (escaped) escaped = false
      else if (c === 0x5c) escaped = true
      else if (c === 0x22) inString = false
      continue
    }
    if (c === 0x22) inString = true
    else if (c === 0x7b || c === 0x5b) {
      if (c === 0x7b && depth === top) start = i
      depth++
    } else if (c === 0x7d || c === 0x5d) {
      depth--
      if (c === 0x7d && depth === top && start >= 0) {
        const e = JSON.parse(buffer.toString('utf8', start, i + 1))
        if (keep(e)) events.push(e)
        start = -1
      }
    }
  }
  return events
}
const GC_EVENT = /GC|Marking|MemoryReducer|Sweep/
// With a CPU profile of the same time, the script inside each longest task too.
export async function traceStop(browser, profile = null) {
  const detail = Boolean(process.env.BENCH_DETAIL)
  const gcLog = process.env.BENCH_DETAIL === 'gc'
  const events = traceEvents(
    await browser.stopTracing(),
    (e) => (e.ph === 'M' && e.name === 'thread_name') || (e.ph === 'X' && (detail || e.name === 'RunTask')) || (gcLog && GC_EVENT.test(e.name)),
  )
  const main = events.find((e) => e.ph === 'M' && e.name === 'thread_name' && e.args?.name === 'CrRendererMain')
  const tasks = events.filter((e) => e.ph === 'X' && e.name === 'RunTask' && e.pid === main?.pid && e.tid === main?.tid)
  const ms = (v) => (v || 0) / 1000
  // BENCH_DETAIL=gc: the main thread's collections, with what set them off
  // (V8's records whole and the trace clock's time with BENCH_GC_FULL, to
  // cut a perf recording taken with -k CLOCK_MONOTONIC to them).
  if (gcLog) {
    const full = Boolean(process.env.BENCH_GC_FULL)
    const first = events.reduce((a, e) => (e.ts ? Math.min(a, e.ts) : a), Infinity)
    const shown = (e) => GC_EVENT.test(e.name) && e.pid === main?.pid && e.tid === main?.tid && (e.ph !== 'X' || e.dur > 5000 || /Start/.test(e.name))
    for (const e of events.filter(shown)) {
      const args = JSON.stringify(e.args ?? {})
      const at = `${((e.ts - first) / 1000).toFixed(0).padStart(6)} ms${full ? ` (${e.ts} us)` : ''}`
      console.log(`      ${at} ${e.ph} ${e.name}${e.dur ? ` ${ms(e.dur).toFixed(0)} ms` : ''} ${full ? args : args.slice(0, 200)}`)
    }
  }
  // With BENCH_DETAIL set: what the longest tasks (by CPU) spent their time on.
  if (process.env.BENCH_DETAIL) {
    const longest = [...tasks].sort((a, b) => (b.tdur || 0) - (a.tdur || 0)).slice(0, 3)
    for (const t of longest) {
      const inside = events.filter((e) => e.ph === 'X' && e !== t && e.pid === t.pid && e.tid === t.tid && e.ts >= t.ts && e.ts + (e.dur || 0) <= t.ts + t.dur)
      const sums = new Map()
      for (const e of inside) {
        const what = e.args?.data?.functionName ? `${e.name}:${e.args.data.functionName}` : e.args?.data?.type ? `${e.name}:${e.args.data.type}` : e.name
        sums.set(what, (sums.get(what) || 0) + ms(e.dur))
      }
      // BENCH_DETAIL=2: the first events inside, with their arguments (a URL, a size).
      if (process.env.BENCH_DETAIL === '2') for (const e of inside.slice(0, 40)) console.log('      ', e.name, ms(e.dur).toFixed(1), JSON.stringify(e.args).slice(0, 300))
      const top = [...sums.entries()].sort((a, b) => b[1] - a[1]).slice(0, 12)
      console.log(`    task ${ms(t.dur).toFixed(0)} ms wall / ${ms(t.tdur).toFixed(0)} ms CPU: ${top.map(([k, v]) => `${k} ${v.toFixed(0)}`).join(', ')}`)
      if (profile) console.log(`      script: ${profilePlaces(profile, t.ts, t.ts + t.dur).slice(0, 8).map(([k, v]) => `${k} ${v.toFixed(0)}`).join(', ')}`)
    }
  }
  return {
    tasks: tasks.length,
    longestWall: tasks.reduce((a, e) => Math.max(a, ms(e.dur)), 0),
    longestCpu: tasks.reduce((a, e) => Math.max(a, ms(e.tdur)), 0),
    over50Cpu: tasks.filter((e) => ms(e.tdur) > 50).length,
    // CPU ms of each task over 50 ms CPU, in order.
    over50: tasks.filter((e) => ms(e.tdur) > 50).map((e) => Math.round(ms(e.tdur))),
    cpu: tasks.reduce((a, e) => a + ms(e.tdur), 0),
  }
}
