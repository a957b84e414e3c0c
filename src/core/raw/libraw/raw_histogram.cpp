// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/raw/libraw/raw_histogram.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <array>
#include <atomic>
#include <cstring>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>

#include "core/raw/libraw/brivanto_libraw.h"
#include "core/raw/libraw/cancel_watcher.h"
#include "support/fs.h"
#include "support/priority_gate.h"
#include "support/quote.h"

namespace brivanto::raw {

// Each total is the sum over channels; with no channels these return 0.
std::uint64_t RawHistogram::total() const {
  std::uint64_t n = 0;
  for (const auto& c : channels) n += c.total;
  return n;
}
std::uint64_t RawHistogram::clippedHigh() const {
  std::uint64_t n = 0;
  for (const auto& c : channels) n += c.clippedHigh;
  return n;
}
std::uint64_t RawHistogram::clippedLow() const {
  std::uint64_t n = 0;
  for (const auto& c : channels) n += c.clippedLow;
  return n;
}
// For example, four channels of 1000 samples with 20 clipped in all give 20 / 4000 = 0.005; an
// empty histogram gives 0 instead of dividing by zero.
double RawHistogram::clippedHighShare() const {
  const std::uint64_t n = total();
  return n == 0 ? 0.0 : static_cast<double>(clippedHigh()) / static_cast<double>(n);
}

// The context is checked before any allocation, and the watcher covers only the native call. A
// context that ends during it makes the call return the context's error rather than LibRaw's code.
Result<RawHistogram> readRawHistogram(const Context& ctx, int fd, const std::string& path) {
  if (auto err = ctx.err()) return fail(*err);
  TokenPtr token(brivanto_libraw_cancel_token_create());
  if (!token) return fail(Error("cannot allocate LibRaw cancel token"));
  // About 8 KiB: kept off the stack of a server thread.
  auto record = std::make_unique<brivanto_raw_histogram>();
  std::array<char, 1024> errBuf{};
  int32_t code = 0;
  {
    CancelWatcher watcher(ctx, token.get());
    code = brivanto_libraw_raw_histogram_fd(fd, token.get(), record.get(), errBuf.data(), errBuf.size());
  }
  if (auto err = ctx.err()) return fail(*err);
  if (code != 0) {
    std::string text(errBuf.data(), strnlen(errBuf.data(), errBuf.size()));
    return fail(Error(fmt::format("RAW histogram of {}: {} (code {})", quote(path),
                                  text.empty() ? "unknown LibRaw error" : text, code)));
  }
  RawHistogram out;
  out.white = record->white;
  out.width = record->width;
  out.height = record->height;
  // The loop stops at the array's bound even if the wrapper reports more channels, so channels
  // beyond BRIVANTO_RAW_HISTOGRAM_MAX_CHANNELS are never read.
  for (int i = 0; i < record->channel_count && i < BRIVANTO_RAW_HISTOGRAM_MAX_CHANNELS; ++i) {
    const brivanto_raw_histogram_channel& c = record->channels[i];
    RawHistogramChannel ch;
    ch.name.assign(c.name, strnlen(c.name, sizeof c.name));
    ch.black = c.black;
    ch.total = c.total;
    ch.clippedHigh = c.clipped_high;
    ch.clippedLow = c.clipped_low;
    // Copies every bin of the fixed-size native array, so each vector has exactly as many entries
    // as c.counts.
    ch.counts.assign(std::begin(c.counts), std::end(c.counts));
    out.channels.push_back(std::move(ch));
  }
  return out;
}

namespace {

// What identifies one version of a file.
struct Key {
  // Any change to the file's path, modification time, size or inode gives a new key, so a
  // rewritten file is counted again. Its old entry stays until evicted.
  std::string path;
  std::int64_t mtimeSec = 0;
  std::int64_t mtimeNsec = 0;
  std::int64_t size = 0;
  std::uint64_t inode = 0;
  auto tie() const { return std::tie(path, mtimeSec, mtimeNsec, size, inode); }
  // Lexicographic ordering over the tuple, as std::map needs.
  bool operator<(const Key& o) const { return tie() < o.tie(); }
};

}  // namespace

// Shared by every get call. The gate and the atomic counter need no lock; the list, the index and
// the viewer registration are touched only under mu.
struct RawHistograms::State {
  Reader read;
  std::size_t capacity;
  // Two counting slots, shared between viewer and background requests.
  PriorityGate gate{2};
  std::atomic<std::uint64_t> counted{0};

  std::mutex mu;
  // Most recently used first; the map points into the list.
  std::list<std::pair<Key, RawHistogram>> lru;                                    // guarded by mu
  std::map<Key, std::list<std::pair<Key, RawHistogram>>::iterator> index;        // guarded by mu
  std::uint64_t viewerSerial = 0;                                                 // guarded by mu
  Context::CancelFunc cancelViewer;                                               // guarded by mu

  // splice moves the entry to the front without invalidating the iterator stored in index. The
  // histogram is returned as a copy, so the caller uses it after the lock is released.
  std::optional<RawHistogram> find(const Key& key) {
    std::lock_guard lock(mu);
    auto it = index.find(key);
    if (it == index.end()) return std::nullopt;
    lru.splice(lru.begin(), lru, it->second);
    return it->second->second;
  }

  // A key already present means another request stored it first; that entry is kept. Eviction then
  // drops from the back, the least recently used, until the list holds at most capacity.
  void store(const Key& key, const RawHistogram& h) {
    std::lock_guard lock(mu);
    if (index.contains(key)) return;
    lru.emplace_front(key, h);
    index[key] = lru.begin();
    while (lru.size() > capacity) {
      index.erase(lru.back().first);
      lru.pop_back();
    }
  }
};

// An empty reader falls back to readRawHistogram, and a capacity of 0 becomes 1, so the entry just
// stored always survives its own eviction pass.
RawHistograms::RawHistograms(Reader read, std::size_t capacity) : state_(std::make_unique<State>()) {
  state_->read = read ? std::move(read) : Reader(readRawHistogram);
  state_->capacity = capacity == 0 ? 1 : capacity;
}

RawHistograms::~RawHistograms() = default;

std::uint64_t RawHistograms::counted() const {
  return state_->counted.load();
}

Result<RawHistogram> RawHistograms::get(const Context& parent, const std::string& path, bool viewer) {
  State& s = *state_;
  auto [ctx, cancel] = Context::withCancel(parent);
  std::uint64_t serial = 0;
  // Cancels the previous viewer request's derived context (never the parent), then registers this
  // one's. Serials start at 1, so 0 marks a background request.
  if (viewer) {
    std::lock_guard lock(s.mu);
    if (s.cancelViewer) s.cancelViewer();
    s.cancelViewer = cancel;
    serial = ++s.viewerSerial;
  }
  // Only the request that registered may clear its own cancel function.
  struct Unregister {
    State& s;
    std::uint64_t serial;
    // The cancel function is cleared only if no later viewer has registered since. For example, A
    // gets serial 1 and B gets serial 2; when A finishes it sees 2 and leaves B's cancel function
    // in place.
    ~Unregister() {
      if (serial == 0) return;
      std::lock_guard lock(s.mu);
      if (s.viewerSerial == serial) s.cancelViewer = nullptr;
    }
  } unregister{s, serial};
  if (auto err = ctx.err()) return fail(*err);

  // The descriptor that is counted is the one whose status keys the cache.
  auto file = fs::openRegularFile(path);
  if (!file) return fail(file.error());
  struct stat st {};
  if (::fstat(file->get(), &st) != 0) return fail(Error::pathError("stat", path, errno));
  // The key comes from fstat on the descriptor that will be read, so a cached histogram always
  // matches the file state it was counted from.
  const Key key{path, st.st_mtim.tv_sec, st.st_mtim.tv_nsec, st.st_size, st.st_ino};
  // A cache hit returns before the gate, so hits never wait for a counting slot.
  if (auto hit = s.find(key)) return *hit;

  // Viewer requests take the request side of the gate and others the background side; the slot
  // object holds that acquisition for the rest of the call.
  if (viewer) s.gate.acquireRequest();
  else s.gate.acquireBackground();
  PriorityGateSlot slot(s.gate, !viewer);
  // Another request may have counted it while this one waited.
  if (auto hit = s.find(key)) return *hit;
  if (auto err = ctx.err()) return fail(*err);
  auto h = s.read(ctx, file->get(), path);
  if (!h) return fail(h.error());
  // Only a successful count is counted and cached; a failed or cancelled read leaves nothing
  // behind, so the next request tries again.
  s.counted.fetch_add(1);
  s.store(key, *h);
  return h;
}

}  // namespace brivanto::raw
