// SPDX-License-Identifier: GPL-3.0-or-later
// Bursts in the strip: the sharpness and capture time of every frame
// (GetFrameFacts, then "frames:facts" as the backend measures the rest),
// the bursts they make, and the strip settings that shape them.
import { ref, shallowRef, watch } from 'vue'
import { DEFAULT_BURST_GAP_MS, burstGap, burstJumpTarget, groupBurstsInSlices } from '../lib/bursts.js'

// Measurements arrive in small batches for minutes on a large cold folder;
// each taken batch regroups the whole folder, so batches are taken at most
// this often.
export const FACTS_TAKE_MS = 1000

// A read-only view of the facts by path: a new one each time facts are
// taken, over the one store (no copy of a folder's worth of entries).
const viewOf = (known) => ({ get: (path) => known.get(path), has: (path) => known.has(path), size: known.size })

// Paths per GetFrameFacts request.
export const FACTS_ASK_CHUNK = 2000

export function useBursts({ call, on, allImages, takeEveryMs = FACTS_TAKE_MS, askChunk = FACTS_ASK_CHUNK, slice } = {}) {
  const known = new Map()
  const facts = shallowRef(viewOf(known))
  const gapMs = ref(DEFAULT_BURST_GAP_MS)
  const showScores = ref(false)
  const bursts = shallowRef(new Map())

  let waiting = []
  let timer = null
  let lastTaken = -Infinity

  function takeWaiting() {
    timer = null
    lastTaken = Date.now()
    const lists = waiting
    waiting = []
    let changed = false
    for (const list of lists) {
      for (const f of list) {
        if (!f || !f.Ready || typeof f.Path !== 'string') continue
        known.set(f.Path, { score: f.Score ?? null, captured: f.Captured ?? null })
        changed = true
      }
    }
    if (changed) facts.value = viewOf(known)
  }

  function take(list) {
    if (!Array.isArray(list) || list.length === 0) return
    waiting.push(list)
    if (timer === null) timer = setTimeout(takeWaiting, Math.max(0, lastTaken + takeEveryMs - Date.now()))
  }

  const off = on('frames:facts', take)
  let seq = 0
  watch(allImages, async (images) => {
    const mine = ++seq
    const paths = images.map((img) => img.url).filter((p) => !known.has(p))
    // A folder's worth of paths in one request body is one long task to
    // send; asked in parts instead, the last part first: the backend measures
    // the latest request first, so the folder's start (in view) leads.
    for (let end = paths.length; end > 0 && mine === seq; end -= askChunk) {
      let list
      try {
        list = await call('GetFrameFacts', paths.slice(Math.max(0, end - askChunk), end))
      } catch (err) {
        console.error('Не удалось получить резкость кадров:', err)
        return
      }
      if (mine === seq) take(list)
    }
  })

  // Regrouped off the page's way, a slice per task; a newer grouping
  // replaces one still under way.
  let grouping = 0
  async function regroup() {
    const mine = ++grouping
    const images = allImages.value
    const view = facts.value
    // No capture time known yet (a folder just listed): no bursts, and no
    // pass over the whole folder while its first screen is being drawn.
    if (view.size === 0) {
      if (bursts.value.size !== 0) bursts.value = new Map()
      return
    }
    const next = await groupBurstsInSlices(images, (img) => view.get(img.url), gapMs.value, {
      ...(slice ? { slice } : {}),
      cancelled: () => mine !== grouping,
    })
    if (next && mine === grouping) bursts.value = next
  }
  watch([allImages, facts, gapMs], regroup, { immediate: true })

  // The strip's choices live in the settings file: shown at once, put back
  // when the backend cannot store them.
  function store(target, method, value) {
    const previous = target.value
    if (value === previous) return
    target.value = value
    call(method, value).catch((err) => {
      if (target.value === value) target.value = previous
      console.error('Ошибка сохранения настройки ленты:', err)
    })
  }
  const setGap = (ms) => store(gapMs, 'SetBurstGapMs', burstGap(ms))
  const setShowScores = (on) => store(showScores, 'SetShowFrameScores', !!on)
  // What the settings file holds, once read.
  function restore({ burstGapMs, showFrameScores }) {
    gapMs.value = burstGap(burstGapMs)
    showScores.value = !!showFrameScores
  }

  // Position in `filtered` of the next or previous burst's first shown frame.
  function jumpTarget(filtered, current, direction) {
    return burstJumpTarget(filtered, bursts.value, current, direction)
  }

  function stop() {
    off()
    if (timer !== null) clearTimeout(timer)
    timer = null
    grouping++
  }

  return { facts, bursts, gapMs, showScores, setGap, setShowScores, restore, jumpTarget, stop }
}
