// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/thumbs/generate.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <vector>

#include "core/fileutil/image.h"
#include "core/image/jpeg_encode.h"
#include "core/image/sharpness.h"
#include "core/image/orientation.h"
#include "core/image/upright.h"
#include "core/jpeg/exif_thumb.h"
#include "core/thumbs/cache_paths.h"
#include "core/thumbs/decode_jobs.h"
#include "core/thumbs/frame_facts.h"
#include "core/thumbs/jpeg_decode.h"
#include "support/fs.h"
#include "support/semaphore.h"

namespace brivanto::thumbs {
namespace {

// The EXIF block sits in the first 64 KiB of a camera JPEG; one read of
// this size finds it without reading the picture when the EXIF thumbnail
// is enough.
constexpr std::size_t kHeaderRead = 512 * 1024;

// Process-wide and never destroyed: background generations may still run
// while the process exits.
Semaphore& generationGate() {
  static auto* gate = new Semaphore(kGenerationSlots);
  return *gate;
}

struct Counts {
  std::mutex mu;
  GenerationCounts value;  // guarded by mu
};
Counts& counts() {
  static auto* c = new Counts;
  return *c;
}

// Takes a generation slot for its lifetime and keeps the counts.
class GenerationSlot {
 public:
  GenerationSlot() {
    generationGate().acquire();
    std::lock_guard lock(counts().mu);
    GenerationCounts& c = counts().value;
    ++c.running;
    ++c.started;
    c.peak = std::max(c.peak, c.running);
  }
  ~GenerationSlot() {
    {
      std::lock_guard lock(counts().mu);
      --counts().value.running;
    }
    generationGate().release();
  }
  GenerationSlot(const GenerationSlot&) = delete;
  GenerationSlot& operator=(const GenerationSlot&) = delete;
};

// Appends up to `limit` more bytes (all that is left when limit is 0).
Result<void> readMore(int fd, const std::string& path, std::string& out, std::size_t limit) {
  char buf[128 * 1024];
  std::size_t got = 0;
  while (limit == 0 || got < limit) {
    std::size_t want = limit == 0 ? sizeof buf : std::min(sizeof buf, limit - got);
    ssize_t n = ::read(fd, buf, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(Error::pathError("read", path, errno));
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
    got += static_cast<std::size_t>(n);
  }
  return {};
}

// Opens a regular file for reading; a FIFO or device would block or never end.
Result<void> openRegular(const std::string& path, fs::Fd& f, off_t& size) {
  auto file = fs::openRegularFile(path);
  if (!file) return fail(file.error());
  struct stat st {};
  if (::fstat(file->get(), &st) != 0) return fail(Error::pathError("stat", path, errno));
  f = std::move(*file);
  size = st.st_size;
  return {};
}

Result<image::RGBAImage> upright(Result<DecodedJPEG> decoded, int maxWidth, int orientation) {
  if (!decoded) return fail(decoded.error());
  return image::scaleToWidthUpright(decoded->pixels, decoded->fullWidth, decoded->fullHeight, maxWidth,
                                    orientation);
}

Result<std::vector<std::uint8_t>> encodeThumb(const image::RGBAImage& pixels) {
  return image::encodeJPEG(pixels, image::kThumbQuality);
}

// An EXIF thumbnail, shrunk to maxWidth when wider (never enlarged), upright.
Result<image::RGBAImage> processEmbeddedThumb(std::string_view jpeg, int maxWidth, int orientation) {
  // Shrunk while decoding like the picture itself: an EXIF thumbnail may
  // claim any size.
  auto decoded = decodeJPEG(jpeg, maxWidth);
  if (!decoded) return fail(decoded.error());
  if (decoded->pixels.width > maxWidth) return upright(std::move(decoded), maxWidth, orientation);
  return image::applyOrientation(decoded->pixels, orientation);
}

// A whole JPEG scaled to maxWidth (enlarged when narrower), upright. With
// `score`, the frame's sharpness is measured on the same decode: the
// thumbnail's DCT-scaled picture is the one the score is defined on.
Result<image::RGBAImage> fallbackFullResize(std::string_view jpeg, int maxWidth, int orientation,
                                            std::optional<double>* score = nullptr) {
  auto decoded = decodeJPEG(jpeg, maxWidth);
  if (decoded && score) *score = image::sharpnessScore(decoded->pixels);
  return upright(std::move(decoded), maxWidth, orientation);
}

// The frame's sharpness as measured while making its thumbnail.
struct Sharpness {
  Scoring scoring = Scoring::WithThumbnail;
  bool measured = false;
  std::optional<double> score;
};

// The whole JPEG decoded for the score alone, when the scoring allows it.
void scoreSeparately(std::string_view data, Sharpness& sharpness) {
  if (sharpness.scoring != Scoring::WithThumbnail) return;
  sharpness.score = scoreJPEG(data);
  sharpness.measured = true;
}

Result<image::RGBAImage> scoredFullResize(std::string_view data, int maxWidth, int orientation,
                                          Sharpness& sharpness) {
  sharpness.measured = true;
  return fallbackFullResize(data, maxWidth, orientation, &sharpness.score);
}

// The thumbnail of a whole JPEG in memory and the sharpness of its picture.
Result<image::RGBAImage> thumbAndScore(std::string_view data, int maxWidth, Sharpness& sharpness) {
  jpeg::ExifThumbInfo exif;
  jpeg::readJPEGExif(data, exif);
  if (exif.thumbnail) {
    if (auto thumb = processEmbeddedThumb(*exif.thumbnail, maxWidth, exif.orientation)) {
      scoreSeparately(data, sharpness);
      return thumb;
    }
  }
  return scoredFullResize(data, maxWidth, exif.orientation, sharpness);
}

}  // namespace

Result<image::RGBAImage> thumbFromJPEGData(std::string_view jpeg, int maxWidth) {
  jpeg::ExifThumbInfo exif;
  jpeg::readJPEGExif(jpeg, exif);
  if (exif.thumbnail) {
    if (auto thumb = processEmbeddedThumb(*exif.thumbnail, maxWidth, exif.orientation)) return thumb;
  }
  return fallbackFullResize(jpeg, maxWidth, exif.orientation);
}

Result<std::vector<std::uint8_t>> thumbFromEmbeddedPreview(std::string_view jpeg, std::optional<double>& score) {
  // In a decoder helper, for a RAW file: scored there, on the same decode
  // when the preview has no EXIF thumbnail of its own (the usual case).
  Sharpness sharpness{.scoring = Scoring::WithThumbnail, .measured = false, .score = std::nullopt};
  auto pixels = thumbAndScore(jpeg, image::kThumbWidth, sharpness);
  score = sharpness.score;
  if (!pixels) return fail(pixels.error());
  return encodeThumb(*pixels);
}

namespace {

// The thumbnail of the JPEG file at `path`, encoded, and the sharpness of its picture.
Result<std::vector<std::uint8_t>> thumbFromJPEGFile(const std::string& path, int maxWidth,
                                                    Sharpness& sharpness) {
  fs::Fd f;
  off_t size = 0;
  if (auto r = openRegular(path, f, size); !r) return fail(r.error());
  std::string data;
  data.reserve(static_cast<std::size_t>(std::max<off_t>(size, 0)));
  if (auto r = readMore(f.get(), path, data, kHeaderRead); !r) return fail(r.error());
  jpeg::ExifThumbInfo exif;
  bool complete = data.size() < kHeaderRead;
  if (jpeg::readJPEGExif(data, exif) == jpeg::ExifScan::NeedMore && !complete) {
    if (auto r = readMore(f.get(), path, data, 0); !r) return fail(r.error());
    complete = true;
    jpeg::readJPEGExif(data, exif);
  }
  if (!complete) {
    if (auto r = readMore(f.get(), path, data, 0); !r) return fail(r.error());
  }
  if (exif.thumbnail) {
    if (auto thumb = processEmbeddedThumb(*exif.thumbnail, maxWidth, exif.orientation)) {
      scoreSeparately(data, sharpness);
      return encodeThumb(*thumb);
    }
  }
  auto pixels = scoredFullResize(data, maxWidth, exif.orientation, sharpness);
  if (!pixels) return fail(pixels.error());
  return encodeThumb(*pixels);
}

}  // namespace

Result<void> generateThumb(const std::string& source, const std::string& cachePath, Scoring scoring) {
  GenerationSlot slot;
  std::optional<std::string> companion = fileutil::findCompanionJPEG(source);
  if (auto r = makeParentFolder(cachePath); !r) return r;

  const std::string input = companion.value_or(source);
  Sharpness sharpness{.scoring = scoring, .measured = false, .score = std::nullopt};
  std::optional<std::int64_t> captured;
  Result<std::vector<std::uint8_t>> made;
  if (auto format = helperFormatOf(input)) {
    // RAW files (from their embedded preview), PNG, TIFF and HEIF frames:
    // decoded by their own library in a decoder helper, same size,
    // orientation and quality rules. A RAW file's capture time and score
    // come back with it: LibRaw reads them there. PNG, TIFF and HEIF frames
    // are not scored: there is nothing more to measure later.
    auto answer = decodeUntrusted(Context::background(),
                                  sandbox::JobRequest{sandbox::Job::Thumbnail, *format, 0, input}, input);
    if (!answer) return fail(answer.error());
    made = std::move(answer->bytes);
    sharpness.score = answer->score;
    sharpness.measured = true;
    captured = *format == sandbox::Format::RAW ? answer->capturedMs : captureTimeMs(input);
  } else {
    made = thumbFromJPEGFile(input, image::kThumbWidth, sharpness);
    captured = captureTimeMs(input);
  }
  if (!made) return fail(made.error());
  // Before the thumbnail, so that a thumbnail made with its record always has
  // it; one made without is measured when the record is asked for.
  if (sharpness.measured) storeFactsBeside(cachePath, FrameFacts{sharpness.score, captured});
  // Overlapping generations of one source each write a temporary file of
  // their own; the last rename wins with a whole thumbnail. A cache file can
  // be made again: not flushed.
  return fs::replaceFile(cachePath, fs::ReplaceRules{.newFileMode = 0666},
                         std::string_view(reinterpret_cast<const char*>(made->data()), made->size()));
}

GenerationCounts generationCounts() {
  std::lock_guard lock(counts().mu);
  return counts().value;
}

void resetGenerationPeak() {
  std::lock_guard lock(counts().mu);
  counts().value.peak = counts().value.running;
}

}  // namespace brivanto::thumbs
