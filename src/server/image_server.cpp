// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/image_server.h"

#include <memory>
#include <string>
#include <utility>
#include <variant>

#include "core/thumbs/handle_thumb.h"
#include "server/file_responder.h"
#include "server/url_path.h"
#include "support/log.h"

namespace brivanto::server {
namespace {

// Both prefixes are matched against the still-encoded path, so an encoded slash cannot form them.
constexpr std::string_view kThumbPrefix = "/thumb/";
constexpr std::string_view kLocalPrefix = "/local/";
// One year in seconds: 365 × 86400 = 31536000.
constexpr std::string_view kYear = "max-age=31536000";

// Clears every header set so far, so an error answer carries no cache lifetime.
void plain(HttpResponse& res, int status, std::string_view body) {
  res.status = status;
  res.headers.clear();
  res.setHeader("Content-Type", "text/plain; charset=utf-8");
  res.body = std::string(body);
}

// On failure the original photo is served with no-store, so the fallback is not kept for a year;
// serveFile keeps the preset Content-Type and drops Cache-Control on its own errors.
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

// Reached when images.get gives nothing: the viewer gets an uncached 204, a page image gets 501.
void superseded(HttpResponse& res, bool viewer) {
  res.headers.clear();
  res.body.clear();
  if (viewer) {
    res.status = 204;
    res.setHeader("Cache-Control", "no-store");
  } else {
    res.status = 501;  // nothing written; the page's image simply fails
  }
}

void localBranch(thumbs::ViewerImages& images, const HttpRequest& req, HttpResponse& res,
                 const std::string& file) {
  // Only the exact value "viewer" counts; any other or missing "size" means Screen.
  const bool viewer = req.param("mode") == "viewer";
  const auto size = req.param("size") == "full" ? thumbs::ViewerSize::Full : thumbs::ViewerSize::Screen;
  auto image = images.get(req.ctx, file, viewer, size);
  if (!image) return superseded(res, viewer);
  if (image->renderError) log::linef("render preview error {}: {}", file, image->renderError->message());
  res.setHeader("Cache-Control", std::string(kYear));
  // The source is either bytes in memory, a file slice sent by sendfile, or a path handed to
  // serveFile.
  if (auto* bytes = std::get_if<thumbs::ImageBytes>(&image->source)) {
    res.status = 200;
    res.setHeader("Content-Type", bytes->mime);
    res.body.assign(reinterpret_cast<const char*>(bytes->data.data()), bytes->data.size());
    return;
  }
  if (auto* slice = std::get_if<thumbs::FileSlice>(&image->source)) {
    res.status = 200;
    res.setHeader("Content-Type", slice->mime);
    // The prefix counts toward the length: a 20-byte prefix before 1000 file bytes gives 1020.
    res.streamLength = slice->prefix.size() + slice->length;
    res.file = std::move(slice->file);
    res.fileOffset = slice->offset;
    res.filePrefix = std::move(slice->prefix);
    return;
  }
  serveFile(req, res, std::get<std::string>(image->source));
}

}  // namespace

RequestHandler LocalFileMiddleware(thumbs::PreviewExtractor previews) {
  auto images = std::make_shared<thumbs::ViewerImages>(std::move(previews));
  return [images](const HttpRequest& req, HttpResponse& res) {
    // Falls back to the decoded path only when no raw path was recorded.
    const std::string_view urlPath = req.rawPath.empty() ? std::string_view(req.path) : req.rawPath;
    const bool thumb = urlPath.starts_with(kThumbPrefix);
    if (!thumb && !urlPath.starts_with(kLocalPrefix)) return false;

    // The remainder is decoded after the prefix is cut off, so decoding cannot make a prefix
    // appear.
    auto file = decodeURLPath(urlPath.substr(thumb ? kThumbPrefix.size() : kLocalPrefix.size()));
    // A NUL would cut the path short at the system call and name another file.
    if (!file || file->find('\0') != std::string::npos) {
      plain(res, 400, "invalid file path\n");
      return true;
    }
    // Checked on the decoded name, so an encoded ".." is caught too.
    if (containsDotDot(*file)) {
      plain(res, 400, "invalid URL path\n");
      return true;
    }
    if (thumb) {
      thumbBranch(req, res, *file);
    } else {
      localBranch(*images, req, res, *file);
    }
    // Every /thumb/ or /local/ request is claimed, errors included, so none reaches the page
    // assets.
    return true;
  };
}

}  // namespace brivanto::server
