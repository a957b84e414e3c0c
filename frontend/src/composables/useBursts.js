// SPDX-License-Identifier: GPL-3.0-or-later
// Bursts in the strip: the sharpness and capture time of every frame
// (GetFrameFacts, then "frames:facts" as the backend measures the rest),
// the bursts they make, and the strip settings that shape them.
import { computed, ref, shallowRef, watch } from 'vue'
import { DEFAULT_BURST_GAP_MS, burstGap, burstJumpTarget, groupBursts } from '../lib/bursts.js'

export function useBursts({ call, on, allImages }) {
  // Path → { score, captured }; replaced, never changed in place, so that
  // the bursts are recomputed once per batch.
  const facts = shallowRef(new Map())
  const gapMs = ref(DEFAULT_BURST_GAP_MS)
  const showScores = ref(false)

  function take(list) {
    if (!Array.isArray(list)) return
    let next = null
    for (const f of list) {
      if (!f || !f.Ready || typeof f.Path !== 'string') continue
      next ??= new Map(facts.value)
      next.set(f.Path, { score: f.Score ?? null, captured: f.Captured ?? null })
    }
    if (next) facts.value = next
  }

  const off = on('frames:facts', take)
  let seq = 0
  watch(allImages, (images) => {
    const mine = ++seq
    const paths = images.map((img) => img.url).filter((p) => !facts.value.has(p))
    if (paths.length === 0) return
    call('GetFrameFacts', paths).then(
      (list) => mine === seq && take(list),
      (err) => console.error('Не удалось получить резкость кадров:', err),
    )
  })

  const bursts = computed(() => groupBursts(allImages.value, (img) => facts.value.get(img.url), gapMs.value))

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

  return { facts, bursts, gapMs, showScores, setGap, setShowScores, restore, jumpTarget, stop: off }
}
