#include "core/thumbs/generate.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>

#include "core/fileutil/image.h"
#include "core/raw/libraw/jpeg_encode.h"
#include "core/raw/libraw/raw_decoder.h"
#include "core/raw/libraw/scale.h"
#include "core/thumbs/cache_paths.h"
#include "core/thumbs/companion.h"
#include "core/thumbs/full_image.h"
#include "core/thumbs/jpeg_decode.h"
#include "core/thumbs/jpeg_exif.h"
#include "core/thumbs/orientation.h"
#include "core/thumbs/write_file.h"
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

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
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
Result<void> openRegular(const std::string& path, Fd& f, off_t& size) {
  f.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (f.fd < 0) return fail(Error::pathError("open", path, errno));
  struct stat st {};
  if (::fstat(f.fd, &st) != 0) return fail(Error::pathError("stat", path, errno));
  if (S_ISDIR(st.st_mode)) return fail(Error::pathError("read", path, EISDIR));
  if (!S_ISREG(st.st_mode)) return fail(Error("read " + path + ": not a regular file"));
  size = st.st_size;
  return {};
}

Result<Bitmap> upright(Result<DecodedJPEG> decoded, int maxWidth, int orientation) {
  if (!decoded) return fail(decoded.error());
  return scaleToWidthUpright(decoded->pixels, decoded->fullWidth, decoded->fullHeight, maxWidth, orientation);
}

Result<void> thumbFromRAWPreview(const std::string& raw, const std::string& outPath) {
  auto preview = raw::RawDecoder().ExtractPreview(Context::background(), raw);
  if (!preview) return fail(Error::wrap("extract RAW preview", preview.error()));
  if (preview->Data.empty()) return fail("extract RAW preview: LibRaw returned empty data");
  // Decoded from memory: the preview never goes through a file of its own.
  std::string_view jpeg(reinterpret_cast<const char*>(preview->Data.data()), preview->Data.size());
  auto pixels = thumbFromJPEGData(jpeg, kThumbWidth);
  if (!pixels) return fail(pixels.error());
  return writeThumbFile(*pixels, outPath);
}

Result<void> thumbFromOtherFormat(FullImageDecoder decoder, const std::string& path,
                                  const std::string& outPath) {
  auto decoded = decoder(path, kThumbWidth);
  if (!decoded) return fail(decoded.error());
  return writeThumbFile(scaleToWidthUpright(decoded->pixels, decoded->fullWidth, decoded->fullHeight,
                                            kThumbWidth, decoded->orientation),
                        outPath);
}

}  // namespace

Bitmap scaleToWidthUpright(const Bitmap& decoded, int fullWidth, int fullHeight, int maxWidth,
                           int orientation) {
  const int h = std::max(static_cast<int>(static_cast<long long>(fullHeight) * maxWidth / fullWidth), 1);
  Bitmap scaled = Bitmap::make(maxWidth, h, decoded.channels);
  raw::scaleBilinear(decoded.pixels.data(), decoded.width, decoded.height, decoded.stride(),
                     scaled.pixels.data(), scaled.width, scaled.height, scaled.stride(), decoded.channels);
  return applyOrientation(scaled, orientation);
}

Result<Bitmap> processEmbeddedThumb(std::string_view jpeg, int maxWidth, int orientation) {
  auto decoded = decodeJPEG(jpeg, 0);
  if (!decoded) return fail(decoded.error());
  if (decoded->pixels.width > maxWidth) return upright(std::move(decoded), maxWidth, orientation);
  return applyOrientation(decoded->pixels, orientation);
}

Result<Bitmap> fallbackFullResize(std::string_view jpeg, int maxWidth, int orientation) {
  return upright(decodeJPEG(jpeg, maxWidth), maxWidth, orientation);
}

Result<Bitmap> thumbFromJPEGData(std::string_view jpeg, int maxWidth) {
  ExifThumbInfo exif;
  readJPEGExif(jpeg, exif);
  if (exif.thumbnail) {
    if (auto thumb = processEmbeddedThumb(*exif.thumbnail, maxWidth, exif.orientation)) return thumb;
  }
  return fallbackFullResize(jpeg, maxWidth, exif.orientation);
}

Result<void> generateThumbFromJPEG(const std::string& path, const std::string& outPath, int maxWidth) {
  Fd f;
  off_t size = 0;
  if (auto r = openRegular(path, f, size); !r) return r;
  std::string data;
  data.reserve(static_cast<std::size_t>(std::max<off_t>(size, 0)));
  if (auto r = readMore(f.fd, path, data, kHeaderRead); !r) return r;
  ExifThumbInfo exif;
  bool complete = data.size() < kHeaderRead;
  if (readJPEGExif(data, exif) == ExifScan::NeedMore && !complete) {
    if (auto r = readMore(f.fd, path, data, 0); !r) return r;
    complete = true;
    readJPEGExif(data, exif);
  }
  if (exif.thumbnail) {
    if (auto thumb = processEmbeddedThumb(*exif.thumbnail, maxWidth, exif.orientation))
      return writeThumbFile(*thumb, outPath);
  }
  if (!complete) {
    if (auto r = readMore(f.fd, path, data, 0); !r) return r;
  }
  auto pixels = fallbackFullResize(data, maxWidth, exif.orientation);
  if (!pixels) return fail(pixels.error());
  return writeThumbFile(*pixels, outPath);
}

Result<void> writeThumbFile(const Bitmap& pixels, const std::string& path) {
  auto jpeg = raw::encodeJPEG(pixels.pixels.data(), pixels.width, pixels.height, pixels.stride(),
                              pixels.channels, kThumbQuality);
  if (!jpeg) return fail(jpeg.error());
  return writeWholeFile(path, std::string_view(reinterpret_cast<const char*>(jpeg->data()), jpeg->size()),
                        0666);
}

Result<void> generateThumb(const std::string& source, const std::string& cachePath) {
  GenerationSlot slot;
  std::optional<std::string> companion = findCompanionJPEG(source);
  if (auto r = makeParentFolder(cachePath); !r) return r;

  const std::string tmp = uniqueSibling(cachePath, ".tmp");
  const std::string input = companion.value_or(source);
  Result<void> made;
  if (fileutil::IsRAW(input)) {
    made = thumbFromRAWPreview(input, tmp);
  } else if (FullImageDecoder decoder = fullImageDecoderFor(input)) {
    made = thumbFromOtherFormat(decoder, input, tmp);
  } else {
    made = generateThumbFromJPEG(input, tmp, kThumbWidth);
  }
  if (!made) {
    ::unlink(tmp.c_str());
    return made;
  }
  struct stat st {};
  if (::stat(tmp.c_str(), &st) != 0) return fail("sips produced no output for " + input);
  if (::rename(tmp.c_str(), cachePath.c_str()) != 0) {
    int code = errno;
    ::unlink(tmp.c_str());
    return fail(Error::pathError("rename", tmp + " " + cachePath, code));
  }
  return {};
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
