#include "server/image_server.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "core/fileutil/image.h"
#include "core/raw/libraw/raw_decoder.h"
#include "core/thumbs/cache_paths.h"
#include "core/thumbs/companion.h"
#include "core/thumbs/handle_thumb.h"
#include "core/thumbs/large_preview.h"
#include "server/file_responder.h"
#include "server/url_path.h"
#include "support/log.h"
#include "support/semaphore.h"

namespace brivanto::server {
namespace {

constexpr std::string_view kThumbPrefix = "/thumb/";
constexpr std::string_view kLocalPrefix = "/local/";
constexpr std::string_view kYear = "max-age=31536000";
// A preview this large on either side is good enough for the viewer.
constexpr int kViewerPreviewSide = 1024;

void plain(HttpResponse& res, int status, std::string_view body) {
  res.status = status;
  res.headers.clear();
  res.setHeader("Content-Type", "text/plain; charset=utf-8");
  res.body = std::string(body);
}

// The RAW requests on "/local/" in progress: a viewer request cancels the
// previous viewer request and every other one when it registers.
class RawRequests {
 public:
  struct Entry {
    std::uint64_t id = 0;
    bool viewer = false;
    Context ctx;
    Context::CancelFunc cancel;
  };

  Entry add(const Context& parent, bool viewer) {
    auto [ctx, cancel] = Context::withCancel(parent);
    std::lock_guard lock(mu_);
    Entry e{++counter_, viewer, ctx, cancel};
    if (viewer) {
      if (viewerCancel_) viewerCancel_();
      for (auto& [id, c] : others_) c();  // each stays until its own request removes it
      viewerId_ = e.id;
      viewerCancel_ = cancel;
    } else {
      others_.emplace(e.id, cancel);
    }
    return e;
  }

  void remove(const Entry& e) {
    e.cancel();
    std::lock_guard lock(mu_);
    if (!e.viewer) {
      others_.erase(e.id);
    } else if (viewerId_ == e.id) {  // unless a newer viewer request took the place
      viewerId_ = 0;
      viewerCancel_ = nullptr;
    }
  }

  // One development at a time.
  Semaphore renderGate{1};

 private:
  std::mutex mu_;
  std::uint64_t counter_ = 0;                            // guarded by mu_
  std::uint64_t viewerId_ = 0;                           // guarded by mu_
  Context::CancelFunc viewerCancel_;                     // guarded by mu_
  std::map<std::uint64_t, Context::CancelFunc> others_;  // guarded by mu_
};

// Removes the registration when the request is answered, on every path.
class Registration {
 public:
  Registration(RawRequests& requests, const Context& parent, bool viewer)
      : requests_(requests), entry_(requests.add(parent, viewer)) {}
  ~Registration() { requests_.remove(entry_); }
  Registration(const Registration&) = delete;
  Registration& operator=(const Registration&) = delete;
  const RawRequests::Entry& entry() const { return entry_; }

 private:
  RawRequests& requests_;
  RawRequests::Entry entry_;
};

void thumbBranch(const HttpRequest& req, HttpResponse& res, const std::string& photo) {
  auto thumb = thumbs::handleThumb(photo);
  if (!thumb) {
    log::linef("thumb error {}: {}", photo, thumb.error().message());
    res.setHeader("Cache-Control", "no-store");
    return serveFile(req, res, photo);
  }
  res.setHeader("Content-Type", "image/jpeg");
  res.setHeader("Cache-Control", "max-age=31536000, immutable");
  serveFile(req, res, *thumb);
}

// A development from the preview cache, made first when missing. An error
// of the context means the request was superseded while waiting or rendering.
Result<std::string> cachedRender(RawRequests& requests, const Context& ctx, const std::string& raw,
                                 const std::string& cachePath) {
  struct stat st {};
  if (::stat(cachePath.c_str(), &st) == 0 || errno != ENOENT) return cachePath;
  if (auto r = requests.renderGate.acquire(ctx); !r) return fail(r.error());
  SemaphoreGuard slot(requests.renderGate);
  if (auto err = ctx.err()) return fail(*err);
  if (::stat(cachePath.c_str(), &st) != 0) {
    if (auto r = thumbs::generateLargePreview(ctx, raw, cachePath); !r) return fail(r.error());
  }
  return cachePath;
}

void superseded(const HttpRequest& req, HttpResponse& res, bool viewer) {
  res.headers.clear();
  res.body.clear();
  if (viewer && !req.ctx.done()) {
    res.status = 204;
    res.setHeader("Cache-Control", "no-store");
  } else {
    res.status = 501;  // nothing written; the page's image simply fails
  }
}

void localBranch(RawRequests& requests, const RawPreviewSource& previews, const HttpRequest& req,
                 HttpResponse& res, const std::string& file) {
  res.setHeader("Cache-Control", std::string(kYear));
  if (auto companion = thumbs::findCompanionJPEG(file)) return serveFile(req, res, *companion);
  if (!fileutil::IsRAW(file)) return serveFile(req, res, file);

  const bool viewer = req.param("mode") == "viewer";
  Registration reg(requests, req.ctx, viewer);
  const Context& ctx = reg.entry().ctx;

  auto preview = previews.extractPreview(ctx, file);
  if (ctx.done()) return superseded(req, res, viewer);
  if (preview && (preview->Width >= kViewerPreviewSide || preview->Height >= kViewerPreviewSide)) {
    res.status = 200;
    res.setHeader("Content-Type", preview->MIME);
    res.body.assign(reinterpret_cast<const char*>(preview->Data.data()), preview->Data.size());
    return;
  }

  auto cachePath = thumbs::getRenderCachePath(file);
  if (!cachePath) return serveFile(req, res, file);
  auto rendered = cachedRender(requests, ctx, file, *cachePath);
  if (ctx.done()) return superseded(req, res, viewer);
  if (!rendered) {
    log::linef("render preview error {}: {}", file, rendered.error().message());
    return serveFile(req, res, file);
  }
  serveFile(req, res, *rendered);
}

}  // namespace

RequestHandler LocalFileMiddleware(RequestHandler next, RawPreviewSource previews) {
  if (!previews.extractPreview) {
    previews.extractPreview = [](const Context& ctx, const std::string& path) {
      return raw::RawDecoder().ExtractPreview(ctx, path);
    };
  }
  auto requests = std::make_shared<RawRequests>();
  return [requests, previews = std::move(previews), next = std::move(next)](const HttpRequest& req,
                                                                            HttpResponse& res) {
    const std::string_view urlPath = req.rawPath.empty() ? std::string_view(req.path) : req.rawPath;
    const bool thumb = urlPath.starts_with(kThumbPrefix);
    if (!thumb && !urlPath.starts_with(kLocalPrefix)) return next ? next(req, res) : false;

    auto file = decodeURLPath(urlPath.substr(thumb ? kThumbPrefix.size() : kLocalPrefix.size()));
    // A NUL would cut the path short at the system call and name another file.
    if (!file || file->find('\0') != std::string::npos) {
      plain(res, 400, "invalid file path\n");
      return true;
    }
    if (containsDotDot(*file)) {
      plain(res, 400, "invalid URL path\n");
      return true;
    }
    if (thumb) {
      thumbBranch(req, res, *file);
    } else {
      localBranch(*requests, previews, req, res, *file);
    }
    return true;
  };
}

}  // namespace brivanto::server
