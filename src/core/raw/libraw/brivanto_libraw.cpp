// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/raw/libraw/brivanto_libraw.h"

#include <libraw/libraw.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>

#include "core/image/image_limits.h"
#include "core/jpeg/segments.h"
#include "core/raw/libraw/fd_datastream.h"
#include "core/raw/libraw/libraw_detail.h"
#include "core/raw/libraw/processor_slots.h"
#include "support/fs.h"

struct brivanto_libraw_cancel_token {
  // Set once, never cleared. Relaxed is enough: whatever must be ordered
  // around it happens under `mutex`.
  std::atomic<bool> cancelled{false};
  std::mutex mutex;
  LibRaw* active_processor = nullptr;  // guarded by mutex
};

namespace brivanto::raw::detail {

void copyErrorText(char* buf, std::size_t cap, const char* message) noexcept {
  if (buf == nullptr || cap == 0) return;
  std::snprintf(buf, cap, "%s", message != nullptr ? message : "unknown LibRaw error");
}

void copyFixedText(char* dst, std::size_t dstCap, const char* src, std::size_t srcCap) noexcept {
  if (dst == nullptr || dstCap == 0) return;
  std::size_t n = src != nullptr ? strnlen(src, srcCap) : 0;
  if (n > dstCap - 1) n = dstCap - 1;
  if (n > 0) std::memcpy(dst, src, n);
  dst[n] = '\0';
  dst[dstCap - 1] = '\0';
}

std::int64_t capturedAtFromTimestamp(std::time_t timestamp) noexcept {
  return timestamp > 0 ? static_cast<std::int64_t>(timestamp) : 0;
}

void fillMetadata(const libraw_data_t& data, brivanto_raw_metadata* out) noexcept {
  out->width = data.sizes.width;
  out->height = data.sizes.height;
  copyFixedText(out->camera_make, sizeof out->camera_make, data.idata.make, sizeof data.idata.make);
  copyFixedText(out->camera_model, sizeof out->camera_model, data.idata.model, sizeof data.idata.model);
  copyFixedText(out->lens_make, sizeof out->lens_make, data.lens.LensMake, sizeof data.lens.LensMake);
  copyFixedText(out->lens_model, sizeof out->lens_model, data.lens.Lens, sizeof data.lens.Lens);
  out->iso = data.other.iso_speed;
  out->shutter = data.other.shutter;
  out->aperture = data.other.aperture;
  out->focal_length = data.other.focal_len;
  out->captured_at_unix = capturedAtFromTimestamp(data.other.timestamp);
  out->orientation = data.sizes.flip;
}

std::int32_t previewFormatFromLibRaw(int type) noexcept {
  switch (type) {
    case LIBRAW_IMAGE_JPEG:
      return BRIVANTO_RAW_FORMAT_JPEG;
    case LIBRAW_IMAGE_BITMAP:
      return BRIVANTO_RAW_FORMAT_BITMAP;
    default:
      return BRIVANTO_RAW_FORMAT_UNSUPPORTED;
  }
}

namespace {
bool walkJPEGFrame(const std::uint8_t* data, std::size_t size, JPEGFrame* frame) {
  jpeg::MemorySource source(std::string_view(reinterpret_cast<const char*>(data), size));
  bool found = false;
  auto walked = jpeg::walkSegments(source, [&](const jpeg::Segment& s) -> Result<jpeg::Walk> {
    // A segment must lie wholly inside the buffer.
    if (s.payloadOffset + s.payloadLength > size) return fail("truncated segment");
    if (!jpeg::isStartOfFrame(s.marker)) return jpeg::Walk::Continue;
    if (s.payloadLength < 6) return fail("short frame header");
    const std::uint8_t* f = data + s.payloadOffset;
    frame->precision = f[0];
    frame->height = f[1] << 8 | f[2];
    frame->width = f[3] << 8 | f[4];
    frame->components = f[5];
    found = true;
    return jpeg::Walk::Stop;
  });
  return walked && found;
}
}  // namespace

bool readJPEGFrame(const std::uint8_t* data, std::size_t size, JPEGFrame* frame) noexcept {
  if (data == nullptr) return false;
  try {
    return walkJPEGFrame(data, size, frame);
  } catch (...) {  // out of memory: no frame found
    return false;
  }
}

namespace {
std::mutex observerMutex;
ProgressObserver observer = nullptr;  // guarded by observerMutex
void* observerData = nullptr;         // guarded by observerMutex
std::atomic<bool> observing{false};   // spares the lock when nobody observes
}  // namespace

void setProgressObserver(ProgressObserver newObserver, void* data) noexcept {
  std::lock_guard lock(observerMutex);
  observer = newObserver;
  observerData = data;
  observing.store(newObserver != nullptr);
}

int cancelProgressCallback(void* data, enum LibRaw_progress stage, int, int) {
  if (observing.load()) {
    ProgressObserver current;
    void* currentData;
    {
      std::lock_guard lock(observerMutex);
      current = observer;
      currentData = observerData;
    }
    if (current != nullptr) current(currentData, stage);
  }
  auto* token = static_cast<brivanto_libraw_cancel_token*>(data);
  if (token == nullptr) return 0;
  return token->cancelled.load(std::memory_order_relaxed) ? 1 : 0;
}

}  // namespace brivanto::raw::detail

namespace {

using brivanto::raw::detail::copyErrorText;

constexpr const char* kPreviewArgsMessage = "RAW file path and output preview are required";
constexpr const char* kMetadataArgsMessage = "RAW file path and output metadata are required";
constexpr const char* kPreviewFdArgsMessage = "RAW file descriptor and output preview are required";
constexpr const char* kHistogramArgsMessage = "RAW file path and output histogram are required";
constexpr const char* kHistogramFdArgsMessage = "RAW file descriptor and output histogram are required";
constexpr const char* kMetadataFdArgsMessage = "RAW file descriptor and output metadata are required";

using brivanto::raw::detail::FdDatastream;

struct ImageDeleter {
  void operator()(libraw_processed_image_t* image) const noexcept { LibRaw::dcraw_clear_mem(image); }
};
using ImagePtr = std::unique_ptr<libraw_processed_image_t, ImageDeleter>;

// Makes a development reachable by brivanto_libraw_cancel_token_cancel for
// exactly as long as the processor exists. Declared after the processor, so
// it unregisters before the processor is destroyed.
class ProcessorRegistration {
 public:
  ProcessorRegistration(brivanto_libraw_cancel_token* token, LibRaw* processor) : token_(token) {
    if (token_ == nullptr) return;
    std::lock_guard lock(token_->mutex);
    token_->active_processor = processor;
    // A cancel that came before registration left only the flag behind.
    if (token_->cancelled.load(std::memory_order_relaxed)) processor->setCancelFlag();
  }
  ~ProcessorRegistration() {
    if (token_ == nullptr) return;
    std::lock_guard lock(token_->mutex);
    token_->active_processor = nullptr;
  }
  ProcessorRegistration(const ProcessorRegistration&) = delete;
  ProcessorRegistration& operator=(const ProcessorRegistration&) = delete;

 private:
  brivanto_libraw_cancel_token* token_;
};

bool tokenCancelled(const brivanto_libraw_cancel_token* token) {
  return token != nullptr && token->cancelled.load(std::memory_order_relaxed);
}

int32_t libRawFailure(int code, char* err, size_t cap) {
  copyErrorText(err, cap, libraw_strerror(code));
  return code;
}

// Hands the image over to the record; from here on the record owns it.
void fillPreview(brivanto_raw_preview* out, ImagePtr image, int32_t format) {
  libraw_processed_image_t* img = image.release();
  out->data = img->data;
  out->size = img->data_size;
  out->width = img->width;
  out->height = img->height;
  out->colors = img->colors;
  out->bits = img->bits;
  out->format = format;
  out->owner = img;
}

// LibRaw reads a JPEG preview whose recorded length runs up to 16 KiB past
// the end of the file (some cameras overstate it), leaving the rest of its
// buffer unwritten. Those bytes are not the camera's: drop them, so a cut
// file yields a cut JPEG rather than stray memory. The preview's bytes are
// at the end of the image LibRaw builds (after any header it inserts).
void trimPastEndOfFile(LibRaw& processor, libraw_processed_image_t& image) {
  const internal_data_t& internal = processor.get_internal_data_pointer()->internal_data;
  if (internal.input == nullptr || processor.imgdata.thumbnail.tformat != LIBRAW_THUMBNAIL_JPEG) return;
  const INT64 fileSize = internal.input->size();
  const INT64 length = processor.imgdata.thumbnail.tlength;
  const INT64 beyond = internal.toffset + length - fileSize;
  if (fileSize < 0 || beyond <= 0) return;
  // All but the start-of-image marker lay past the end: nothing of the
  // preview is in the file.
  image.data_size = beyond >= length - 2 || beyond >= static_cast<INT64>(image.data_size)
                        ? 0
                        : image.data_size - static_cast<unsigned>(beyond);
}

// True when `length` bytes of the file from `offset` equal `bytes`.
bool fileHolds(int fd, INT64 offset, const unsigned char* bytes, INT64 length) {
  unsigned char buf[64 * 1024];
  while (length > 0) {
    const auto want = static_cast<size_t>(std::min<INT64>(length, sizeof buf));
    const ssize_t n = ::pread(fd, buf, want, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || std::memcmp(buf, bytes, static_cast<size_t>(n)) != 0) return false;
    offset += n;
    bytes += n;
    length -= n;
  }
  return true;
}

// Where a JPEG preview's bytes lie in the file, so that it can be sent from
// there: LibRaw reads the preview from toffset, sets its first two bytes to
// a start-of-image marker, and may put an EXIF block of its own after that
// marker; the rest is the file's. Found only when the file is seen to hold
// exactly those bytes.
void findStoredRange(int fd, LibRaw& processor, brivanto_raw_preview& out) {
  const internal_data_t& internal = processor.get_internal_data_pointer()->internal_data;
  if (internal.input == nullptr || out.format != BRIVANTO_RAW_FORMAT_JPEG) return;
  const INT64 fileSize = internal.input->size();
  const INT64 start = internal.toffset;
  const INT64 end = std::min<INT64>(start + processor.imgdata.thumbnail.tlength, fileSize);
  const auto size = static_cast<INT64>(out.size);
  if (start < 0 || end - start < 3) return;
  const INT64 tail = end - start - 2;  // the file's bytes after the marker
  const INT64 prefix = size - tail;
  if (prefix < 2 || !fileHolds(fd, start + 2, out.data + prefix, tail)) return;
  out.stored = 1;
  if (prefix == 2 && fileHolds(fd, start, out.data, 2)) {
    out.stored_offset = static_cast<uint64_t>(start);
    out.stored_prefix = 0;
  } else {
    out.stored_offset = static_cast<uint64_t>(start + 2);
    out.stored_prefix = static_cast<uint64_t>(prefix);
  }
}

// Runs one operation with nothing allowed to escape: exceptions become codes,
// and the output record is zeroed again since the operation did not finish.
template <typename Record, typename Fn>
int32_t guarded(Record* out, char* err, size_t cap, Fn&& fn) noexcept {
  try {
    return fn();
  } catch (const std::bad_alloc&) {
    *out = Record{};
    return libRawFailure(LIBRAW_UNSUFFICIENT_MEMORY, err, cap);
  } catch (const std::exception& e) {
    *out = Record{};
    if (err != nullptr && cap > 0) std::snprintf(err, cap, "LibRaw wrapper internal error: %s", e.what());
  } catch (...) {
    *out = Record{};
    copyErrorText(err, cap, "LibRaw wrapper internal error: unknown exception");
  }
  return BRIVANTO_LIBRAW_ERR_INTERNAL;
}

// Steps 1-3 of every file operation; false means "return -10001 now".
template <typename Record>
bool prologue(const char* path, Record* out, char* err, size_t cap, const char* argsMessage) {
  if (out != nullptr) *out = Record{};
  copyErrorText(err, cap, "");
  if (path == nullptr || path[0] == '\0' || out == nullptr) {
    copyErrorText(err, cap, argsMessage);
    return false;
  }
  return true;
}

template <typename Record>
bool prologueFd(int fd, Record* out, char* err, size_t cap, const char* argsMessage) {
  if (out != nullptr) *out = Record{};
  copyErrorText(err, cap, "");
  if (fd < 0 || out == nullptr) {
    copyErrorText(err, cap, argsMessage);
    return false;
  }
  return true;
}

// LibRaw reads the file through `stream`, which must outlive the processor's use of it.
int openStream(LibRaw& processor, FdDatastream& stream, char* err, size_t cap) {
  if (!stream.valid()) return libRawFailure(LIBRAW_IO_ERROR, err, cap);
  if (int rc = processor.open_datastream(&stream); rc != LIBRAW_SUCCESS) return libRawFailure(rc, err, cap);
  return LIBRAW_SUCCESS;
}

// The steps a development and the sensor-data histogram share: the cancel
// hook, the open, the size check, `configure` (the parameters LibRaw reads
// from the unpack on) and the unpack. LibRaw looks at the cancel flag only
// now and then, and never while it builds the output image; asking after
// each step saves a whole step when the cancel came late in the one before.
template <typename Configure>
int openAndUnpack(LibRaw& processor, FdDatastream& stream, brivanto_libraw_cancel_token* token, char* err,
                  size_t cap, Configure&& configure) {
  processor.set_progress_handler(brivanto::raw::detail::cancelProgressCallback, token);
  if (int rc = openStream(processor, stream, err, cap); rc != LIBRAW_SUCCESS) return rc;
  // Refused before the RAW data is read: no camera makes such a picture.
  if (brivanto::image::exceedsPixelLimit(processor.imgdata.sizes.raw_width,
                                         processor.imgdata.sizes.raw_height))
    return libRawFailure(LIBRAW_TOO_BIG, err, cap);
  configure(processor.imgdata.params);
  if (int rc = processor.unpack(); rc != LIBRAW_SUCCESS) return libRawFailure(rc, err, cap);
  if (tokenCancelled(token)) return libRawFailure(LIBRAW_CANCELLED_BY_CALLBACK, err, cap);
  return LIBRAW_SUCCESS;
}

// The path versions open the file the one safe way (a FIFO or a device is
// refused at once) and hand the descriptor on.
template <typename Record, typename Fn>
int32_t withOpenFile(const char* path, Record* out, char* err, size_t cap, const char* argsMessage, Fn&& fn) {
  if (!prologue(path, out, err, cap, argsMessage)) return BRIVANTO_LIBRAW_ERR_ARGS;
  return guarded(out, err, cap, [&]() -> int32_t {
    auto file = brivanto::fs::openRegularFile(path);
    if (!file) {
      copyErrorText(err, cap, file.error().message().c_str());
      return LIBRAW_IO_ERROR;
    }
    return fn(file->get());
  });
}

}  // namespace

extern "C" {

int32_t brivanto_libraw_extract_preview(const char* path, brivanto_raw_preview* out, char* err,
                                        size_t err_cap) {
  return withOpenFile(path, out, err, err_cap, kPreviewArgsMessage,
                      [&](int fd) { return brivanto_libraw_extract_preview_fd(fd, out, err, err_cap); });
}

int32_t brivanto_libraw_extract_preview_fd(int fd, brivanto_raw_preview* out, char* err, size_t err_cap) {
  if (!prologueFd(fd, out, err, err_cap, kPreviewFdArgsMessage)) return BRIVANTO_LIBRAW_ERR_ARGS;
  return guarded(out, err, err_cap, [&]() -> int32_t {
    FdDatastream stream(fd);
    brivanto::raw::detail::PooledProcessor processor;
    if (int rc = openStream(*processor, stream, err, err_cap); rc != LIBRAW_SUCCESS) return rc;
    // A bitmap preview is allocated at the size the file claims (a JPEG one
    // is checked when it is decoded).
    const libraw_thumbnail_t& thumb = processor->imgdata.thumbnail;
    if (thumb.tformat != LIBRAW_THUMBNAIL_JPEG &&
        brivanto::image::exceedsPixelLimit(thumb.twidth, thumb.theight))
      return libRawFailure(LIBRAW_TOO_BIG, err, err_cap);
    if (int rc = processor->unpack_thumb(); rc != LIBRAW_SUCCESS) return libRawFailure(rc, err, err_cap);

    int code = 0;
    ImagePtr image(processor->dcraw_make_mem_thumb(&code));
    if (!image) {
      if (code != 0) return libRawFailure(code, err, err_cap);
      copyErrorText(err, err_cap, "LibRaw returned no embedded preview");
      return BRIVANTO_LIBRAW_ERR_NO_IMAGE;
    }
    int32_t format = brivanto::raw::detail::previewFormatFromLibRaw(image->type);
    if (format == BRIVANTO_RAW_FORMAT_UNSUPPORTED) {
      copyErrorText(err, err_cap, "LibRaw returned an unsupported embedded preview format");
      return BRIVANTO_LIBRAW_ERR_FORMAT;
    }
    if (format == BRIVANTO_RAW_FORMAT_JPEG) trimPastEndOfFile(*processor, *image);
    if (image->data_size == 0) {
      copyErrorText(err, err_cap, "LibRaw returned an empty embedded preview");
      return BRIVANTO_LIBRAW_ERR_NO_IMAGE;
    }
    const int twidth = processor->imgdata.thumbnail.twidth;
    const int theight = processor->imgdata.thumbnail.theight;
    fillPreview(out, std::move(image), format);
    if (format == BRIVANTO_RAW_FORMAT_JPEG && (out->width == 0 || out->height == 0)) {
      // LibRaw leaves the header of a JPEG image empty. The preview's own size
      // decides whether callers may show it instead of developing the RAW
      // data, so read it from the JPEG's frame header, or else take the size
      // LibRaw found in the file's directory.
      brivanto::raw::detail::JPEGFrame frame;
      if (brivanto::raw::detail::readJPEGFrame(out->data, out->size, &frame)) {
        out->width = frame.width;
        out->height = frame.height;
        out->colors = frame.components;
        out->bits = frame.precision;
      } else {
        out->width = twidth;
        out->height = theight;
      }
    }
    findStoredRange(fd, *processor, *out);
    return BRIVANTO_LIBRAW_OK;
  });
}

int32_t brivanto_libraw_render_preview(const char* path, int half_size, brivanto_libraw_cancel_token* token,
                                       brivanto_raw_preview* out, char* err, size_t err_cap) {
  return withOpenFile(path, out, err, err_cap, kPreviewArgsMessage, [&](int fd) {
    return brivanto_libraw_render_preview_fd(fd, half_size, token, out, err, err_cap);
  });
}

int32_t brivanto_libraw_render_preview_fd(int fd, int half_size, brivanto_libraw_cancel_token* token,
                                          brivanto_raw_preview* out, char* err, size_t err_cap) {
  if (!prologueFd(fd, out, err, err_cap, kPreviewFdArgsMessage)) return BRIVANTO_LIBRAW_ERR_ARGS;
  return guarded(out, err, err_cap, [&]() -> int32_t {
    FdDatastream stream(fd);
    brivanto::raw::detail::PooledProcessor processor;
    // Must be destroyed before `processor`: a canceller may only ever see a
    // live processor.
    ProcessorRegistration registration(token, processor.get());
    auto develop = [&](libraw_output_params_t& params) {
      params.half_size = half_size;
      params.use_camera_wb = 1;
      params.output_color = 1;  // sRGB
    };
    if (int rc = openAndUnpack(*processor, stream, token, err, err_cap, develop); rc != LIBRAW_SUCCESS)
      return rc;
    if (int rc = processor->dcraw_process(); rc != LIBRAW_SUCCESS) return libRawFailure(rc, err, err_cap);
    if (tokenCancelled(token)) return libRawFailure(LIBRAW_CANCELLED_BY_CALLBACK, err, err_cap);

    int code = 0;
    ImagePtr image(processor->dcraw_make_mem_image(&code));
    if (!image) {
      if (code != 0) return libRawFailure(code, err, err_cap);
      copyErrorText(err, err_cap, "LibRaw failed to generate image");
      return BRIVANTO_LIBRAW_ERR_NO_IMAGE;
    }
    if (image->type != LIBRAW_IMAGE_BITMAP) {
      copyErrorText(err, err_cap, "LibRaw returned an unsupported format (expected uncompressed bitmap)");
      return BRIVANTO_LIBRAW_ERR_FORMAT;
    }
    fillPreview(out, std::move(image), BRIVANTO_RAW_FORMAT_BITMAP);
    return BRIVANTO_LIBRAW_OK;
  });
}

int32_t brivanto_libraw_raw_histogram(const char* path, brivanto_libraw_cancel_token* token,
                                      brivanto_raw_histogram* out, char* err, size_t err_cap) {
  return withOpenFile(path, out, err, err_cap, kHistogramArgsMessage, [&](int fd) {
    return brivanto_libraw_raw_histogram_fd(fd, token, out, err, err_cap);
  });
}

int32_t brivanto_libraw_raw_histogram_fd(int fd, brivanto_libraw_cancel_token* token,
                                         brivanto_raw_histogram* out, char* err, size_t err_cap) {
  if (!prologueFd(fd, out, err, err_cap, kHistogramFdArgsMessage)) return BRIVANTO_LIBRAW_ERR_ARGS;
  return guarded(out, err, err_cap, [&]() -> int32_t {
    FdDatastream stream(fd);
    brivanto::raw::detail::PooledProcessor processor;
    ProcessorRegistration registration(token, processor.get());
    auto countAsStored = [](libraw_output_params_t&) {};
    if (int rc = openAndUnpack(*processor, stream, token, err, err_cap, countAsStored); rc != LIBRAW_SUCCESS)
      return rc;
    auto cancelled = [](void* t) { return tokenCancelled(static_cast<brivanto_libraw_cancel_token*>(t)); };
    int32_t rc = brivanto::raw::detail::countRawHistogram(*processor, cancelled, token, out, err, err_cap);
    if (rc != BRIVANTO_LIBRAW_OK) *out = brivanto_raw_histogram{};
    return rc;
  });
}

int32_t brivanto_libraw_read_metadata(const char* path, brivanto_raw_metadata* out, char* err,
                                      size_t err_cap) {
  return withOpenFile(path, out, err, err_cap, kMetadataArgsMessage,
                      [&](int fd) { return brivanto_libraw_read_metadata_fd(fd, out, err, err_cap); });
}

int32_t brivanto_libraw_read_metadata_fd(int fd, brivanto_raw_metadata* out, char* err, size_t err_cap) {
  if (!prologueFd(fd, out, err, err_cap, kMetadataFdArgsMessage)) return BRIVANTO_LIBRAW_ERR_ARGS;
  return guarded(out, err, err_cap, [&]() -> int32_t {
    FdDatastream stream(fd);
    brivanto::raw::detail::PooledProcessor processor;
    if (int rc = openStream(*processor, stream, err, err_cap); rc != LIBRAW_SUCCESS) return rc;
    brivanto::raw::detail::fillMetadata(processor->imgdata, out);
    return BRIVANTO_LIBRAW_OK;
  });
}

void brivanto_libraw_free_preview(brivanto_raw_preview* preview) {
  if (preview == nullptr) return;
  if (preview->owner != nullptr)
    LibRaw::dcraw_clear_mem(static_cast<libraw_processed_image_t*>(preview->owner));
  *preview = brivanto_raw_preview{};
}

brivanto_libraw_cancel_token* brivanto_libraw_cancel_token_create(void) {
  return new (std::nothrow) brivanto_libraw_cancel_token();
}

void brivanto_libraw_cancel_token_cancel(brivanto_libraw_cancel_token* token) {
  if (token == nullptr) return;
  // The flag first: a render that registers after this sees it under the
  // mutex, one already registered is found below. No cancel is lost between.
  token->cancelled.store(true, std::memory_order_relaxed);
  try {
    std::lock_guard lock(token->mutex);
    if (token->active_processor != nullptr) token->active_processor->setCancelFlag();
  } catch (...) {
    // A failing lock leaves the flag, which the progress callback still sees.
  }
}

void brivanto_libraw_cancel_token_free(brivanto_libraw_cancel_token* token) {
  delete token;
}

}  // extern "C"
