// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/thumbs/viewer_image.h"

#include <sys/stat.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <utility>

#include "core/fileutil/image.h"
#include "core/image/renditions.h"
#include "core/thumbs/cache_paths.h"
#include "core/thumbs/decode_jobs.h"
#include "core/thumbs/large_preview.h"
#include "support/semaphore.h"

namespace brivanto::thumbs {

// The requests in progress: a viewer request cancels the previous viewer
// request and every other one when it registers.
struct ViewerImages::Requests {
  struct Entry {
    std::uint64_t id = 0;
    bool viewer = false;
    Context ctx;
    Context::CancelFunc cancel;
  };

  Entry add(const Context& parent, bool viewer) {
    auto [ctx, cancel] = Context::withCancel(parent);
    std::lock_guard lock(mu);
    Entry e{++counter, viewer, ctx, cancel};
    if (viewer) {
      if (viewerCancel) viewerCancel();
      for (auto& [id, c] : others) c();  // each stays until its own request removes it
      viewerId = e.id;
      viewerCancel = cancel;
    } else {
      others.emplace(e.id, cancel);
    }
    return e;
  }

  void remove(const Entry& e) {
    e.cancel();
    std::lock_guard lock(mu);
    if (!e.viewer) {
      others.erase(e.id);
    } else if (viewerId == e.id) {  // unless a newer viewer request took the place
      viewerId = 0;
      viewerCancel = nullptr;
    }
  }

  // One development at a time.
  Semaphore renderGate{1};

  std::mutex mu;
  std::uint64_t counter = 0;                            // guarded by mu
  std::uint64_t viewerId = 0;                           // guarded by mu
  Context::CancelFunc viewerCancel;                     // guarded by mu
  std::map<std::uint64_t, Context::CancelFunc> others;  // guarded by mu
};

namespace {

// Removes the registration when the request has its answer, on every path.
class Registration {
 public:
  using Requests = ViewerImages::Requests;
  Registration(Requests& requests, const Context& parent, bool viewer)
      : requests_(requests), entry_(requests.add(parent, viewer)) {}
  ~Registration() { requests_.remove(entry_); }
  Registration(const Registration&) = delete;
  Registration& operator=(const Registration&) = delete;
  const Context& ctx() const { return entry_.ctx; }

 private:
  Requests& requests_;
  Requests::Entry entry_;
};

}  // namespace

namespace {

// A development from the preview cache, made first when missing. An error
// of the context means the request was superseded while waiting or rendering.
Result<std::string> cachedRender(Semaphore& gate, const Context& ctx, const std::string& path,
                                 const std::string& cachePath, int maxSide) {
  struct stat st {};
  if (::stat(cachePath.c_str(), &st) == 0 || errno != ENOENT) return cachePath;
  if (auto r = gate.acquire(ctx); !r) return fail(r.error());
  SemaphoreGuard slot(gate);
  if (auto err = ctx.err()) return fail(*err);
  if (::stat(cachePath.c_str(), &st) != 0) {
    if (auto r = generateLargePreview(ctx, path, cachePath, maxSide); !r) return fail(r.error());
  }
  return cachePath;
}

}  // namespace

// Where the embedded JPEG of recently shown RAW files lies, keyed by path
// and valid for the size and modification time it was found at: showing a
// file again costs no decoder helper.
struct ViewerImages::StoredPreviews {
  struct Entry {
    std::uint64_t size = 0;
    std::int64_t mtimeNs = 0;
    StoredPreview preview;
  };
  // Far more than a viewer steps through between two visits of a file; a
  // record is a few dozen bytes (the prefix LibRaw adds, about a kilobyte,
  // when it adds one).
  static constexpr std::size_t kCapacity = 4096;

  std::optional<StoredPreview> find(const std::string& path, std::uint64_t size, std::int64_t mtimeNs) {
    std::lock_guard lock(mu);
    auto it = entries.find(path);
    if (it == entries.end() || it->second.size != size || it->second.mtimeNs != mtimeNs) return std::nullopt;
    return it->second.preview;
  }
  void keep(const std::string& path, Entry e) {
    std::lock_guard lock(mu);
    if (entries.size() >= kCapacity && !entries.contains(path)) entries.clear();
    entries[path] = std::move(e);
  }

  std::mutex mu;
  std::map<std::string, Entry> entries;  // guarded by mu
};

namespace {

std::int64_t mtimeNs(const struct stat& st) {
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

}  // namespace

ViewerImages::ViewerImages(PreviewExtractor extractPreview)
    : extractPreview_(std::move(extractPreview)),
      previewsFromHelper_(!extractPreview_),
      requests_(std::make_unique<Requests>()),
      stored_(std::make_unique<StoredPreviews>()) {
  if (!extractPreview_) {
    // LibRaw reads the preview in a decoder helper.
    extractPreview_ = [](const Context& ctx, const std::string& path) -> Result<raw::RawPreview> {
      auto answer = decodeUntrusted(
          ctx, sandbox::JobRequest{sandbox::Job::EmbeddedPreview, sandbox::Format::RAW, 0, path}, path);
      if (!answer) return fail(answer.error());
      return raw::RawPreview{std::move(answer->bytes), "image/jpeg", answer->width, answer->height, "embedded"};
    };
  }
}

ViewerImages::~ViewerImages() = default;

namespace {

// True when an embedded preview of width x height shows every pixel of the
// sensor of `path` (within image::kFullPreviewShare); the sensor's size
// comes from LibRaw.
bool previewIsFullSize(const Context& ctx, const std::string& path, int width, int height) {
  auto sensor =
      decodeUntrusted(ctx, sandbox::JobRequest{sandbox::Job::SensorSize, sandbox::Format::RAW, 0, path}, path);
  if (!sensor) return false;
  return image::isFullSizePreview(width, height, sensor->width, sensor->height);
}

bool previewUsable(const Context& ctx, const std::string& path, ViewerSize size, int width, int height) {
  if (size == ViewerSize::Full) return previewIsFullSize(ctx, path, width, height);
  return width >= image::kViewerPreviewSide || height >= image::kViewerPreviewSide;
}

}  // namespace

ViewerImages::Stored ViewerImages::storedPreview(const Context& ctx, const std::string& path, ViewerSize size) {
  auto opened = fs::openRegularFile(path);
  if (!opened) return {Stored::Unknown};
  auto file = std::make_shared<const fs::Fd>(std::move(*opened));
  struct stat st {};
  if (::fstat(file->get(), &st) != 0) return {Stored::Unknown};
  const auto fileSize = static_cast<std::uint64_t>(st.st_size);
  auto preview = stored_->find(path, fileSize, mtimeNs(st));
  if (!preview) {
    auto found = storedPreviewUntrusted(ctx, file->get(), path);
    if (!found) return {Stored::Unknown};
    preview = std::move(*found);
    if (!previewRangeHoldsJPEG(file->get(), fileSize, preview->range)) return {Stored::Unknown};
    stored_->keep(path, {fileSize, mtimeNs(st), *preview});
  } else if (!previewRangeHoldsJPEG(file->get(), fileSize, preview->range)) {
    return {Stored::Unknown};
  }
  if (ctx.done() || !previewUsable(ctx, path, size, preview->width, preview->height)) return {Stored::TooSmall};
  PreviewRange& r = preview->range;
  return {Stored::Sent, FileSlice{"image/jpeg", std::move(file), r.offset, r.length, std::move(r.prefix)}};
}

Result<ViewerImage> ViewerImages::get(const Context& parent, const std::string& path, bool viewer,
                                      ViewerSize size) {
  if (auto companion = fileutil::findCompanionJPEG(path)) return ViewerImage{*companion, std::nullopt};
  const bool raw = fileutil::IsRAW(path);
  // TIFF and HEIF frames get a cached JPEG rendering, made like a RAW
  // development (same gate, same superseding).
  if (!raw && !needsViewerRendering(path)) return ViewerImage{path, std::nullopt};

  Registration reg(*requests_, parent, viewer);
  const Context& ctx = reg.ctx();
  // The embedded JPEG, sent from where it lies in the file when it lies
  // there as it is; otherwise (or with an extractor of the caller's) its
  // bytes, as LibRaw gives them.
  Stored stored{Stored::Unknown};
  if (raw && previewsFromHelper_) {
    stored = storedPreview(ctx, path, size);
    if (ctx.done()) return fail(*ctx.err());
    if (stored.outcome == Stored::Sent) return ViewerImage{std::move(*stored.slice), std::nullopt};
  }
  if (raw && stored.outcome == Stored::Unknown) {
    auto preview = extractPreview_(ctx, path);
    if (ctx.done()) return fail(*ctx.err());
    const bool usable = preview && previewUsable(ctx, path, size, preview->Width, preview->Height);
    if (ctx.done()) return fail(*ctx.err());
    if (usable) return ViewerImage{ImageBytes{std::move(preview->MIME), std::move(preview->Data)}, std::nullopt};
  }

  const bool full = raw && size == ViewerSize::Full;
  auto cachePath = full ? getFullRenderCachePath(path) : getRenderCachePath(path);
  if (!cachePath) return ViewerImage{path, std::nullopt};
  auto rendered = cachedRender(requests_->renderGate, ctx, path, *cachePath, full ? 0 : image::kViewerMaxSide);
  if (ctx.done()) return fail(*ctx.err());
  if (!rendered) return ViewerImage{path, rendered.error()};
  return ViewerImage{std::move(*rendered), std::nullopt};
}

}  // namespace brivanto::thumbs
