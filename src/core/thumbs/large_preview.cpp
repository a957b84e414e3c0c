// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/thumbs/large_preview.h"

#include "core/image/renditions.h"
#include "core/thumbs/cache_paths.h"
#include "core/thumbs/decode_jobs.h"
#include "core/thumbs/formats/decode.h"
#include "support/fs.h"

namespace brivanto::thumbs {
namespace {

// A development of a RAW file; for TIFF and HEIF frames, which browsers do
// not draw, a JPEG rendering of the picture.
// Made in a decoder helper, which a superseded request kills.
Result<std::vector<std::uint8_t>> renderForViewer(const Context& ctx, const std::string& path, int maxSide) {
  const sandbox::Format format = helperFormatOf(path).value_or(sandbox::Format::RAW);
  auto answer = decodeUntrusted(ctx, sandbox::JobRequest{sandbox::Job::ViewerImage, format, maxSide, path}, path);
  if (!answer) return fail(answer.error());
  return std::move(answer->bytes);
}

}  // namespace

bool needsViewerRendering(std::string_view path) {
  auto format = formats::formatOf(path);
  return format && *format != formats::ImageFormat::PNG;
}

Result<void> generateLargePreview(const Context& ctx, const std::string& path, const std::string& cachePath,
                                  int maxSide) {
  if (auto r = makeParentFolder(cachePath); !r) return r;
  auto jpeg = renderForViewer(ctx, path, maxSide);
  if (!jpeg) return fail(Error::wrap("render preview error", jpeg.error()));
  if (auto err = ctx.err()) return fail(*err);
  std::string_view bytes(reinterpret_cast<const char*>(jpeg->data()), jpeg->size());
  // A cache file can be made again: not flushed.
  if (auto r = fs::replaceFile(cachePath, fs::ReplaceRules{.newFileMode = 0644}, bytes); !r)
    return fail(Error::wrap("write preview error", r.error()));
  return {};
}

}  // namespace brivanto::thumbs
