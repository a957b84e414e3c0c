// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/thumbs/decode_jobs.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "core/fileutil/image.h"
#include "core/raw/libraw/raw_decoder.h"
#include "core/thumbs/formats/decode.h"
#include "core/thumbs/formats/render.h"
#include "core/thumbs/frame_facts.h"
#include "core/thumbs/generate.h"
#include "core/thumbs/job_records.h"
#include "support/fs.h"

namespace brivanto::thumbs {
namespace {

using sandbox::Format;
using sandbox::Job;
using sandbox::JobAnswer;
using sandbox::JobRequest;

// The pool is atomic so that runDecodesIn can change it while other threads read it in
// decodeUntrustedFd. It does not own the pool.
std::atomic<sandbox::DecoderPool*> installedPool = nullptr;

// Every format other than PNG or TIFF maps to HEIF, RAW included. The only callers in runDecodeJob
// reach this after the RAW case has already returned.
formats::ImageFormat imageFormat(Format f) {
  switch (f) {
    case Format::PNG:
      return formats::ImageFormat::PNG;
    case Format::TIFF:
      return formats::ImageFormat::TIFF;
    default:
      return formats::ImageFormat::HEIF;
  }
}

// The view borrows the vector's storage and is valid only while `bytes` lives unchanged.
std::string_view view(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

Result<JobAnswer> jpegAnswer(Result<std::vector<std::uint8_t>> jpeg) {
  if (!jpeg) return fail(jpeg.error());
  JobAnswer a;
  a.bytes = std::move(*jpeg);
  return a;
}

// Failing to extract the preview fails the job. thumbFromEmbeddedPreview fills a.score through its
// reference argument while it makes the JPEG.
Result<JobAnswer> rawThumbnail(int fd, const std::string& name) {
  const raw::RawDecoder decoder;
  auto preview = decoder.ExtractPreviewFd(fd, name);
  if (!preview) return fail(Error::wrap("extract RAW preview", preview.error()));
  JobAnswer a;
  auto jpeg = thumbFromEmbeddedPreview(view(preview->Data), a.score);
  if (!jpeg) return fail(jpeg.error());
  a.bytes = std::move(*jpeg);
  a.capturedMs = captureTimeMs(decoder.ReadMetadataFd(fd, name));
  return a;
}

// Unlike rawThumbnail, a missing preview is no error here: the score keeps its default. The answer
// carries no bytes, which is what checked demands of FrameFacts.
Result<JobAnswer> rawFacts(int fd, const std::string& name) {
  const raw::RawDecoder decoder;
  JobAnswer a;
  if (auto preview = decoder.ExtractPreviewFd(fd, name)) a.score = scoreJPEG(view(preview->Data));
  a.capturedMs = captureTimeMs(decoder.ReadMetadataFd(fd, name));
  return a;
}

Result<JobAnswer> recordAnswer(Result<std::vector<std::uint8_t>> record) {
  if (!record) return fail(record.error());
  JobAnswer a;
  a.bytes = std::move(*record);
  return a;
}

Result<JobAnswer> rawAnswer(Result<raw::RawPreview> preview) {
  if (!preview) return fail(preview.error());
  JobAnswer a;
  a.bytes = std::move(preview->Data);
  a.width = preview->Width;
  a.height = preview->Height;
  return a;
}

// Where the embedded JPEG lies in the file; a failure when LibRaw's bytes
// are not found there (the caller then asks for the bytes themselves).
Result<JobAnswer> rawPreviewRange(int fd, const std::string& name) {
  auto preview = raw::RawDecoder().ExtractPreviewFd(fd, name);
  if (!preview) return fail(preview.error());
  // Stored false means LibRaw's bytes are not the file's own bytes. That case, or a prefix above
  // kMaxPreviewPrefix, fails this job.
  if (!preview->Stored || preview->StoredPrefix > kMaxPreviewPrefix)
    return fail("the embedded preview is not stored in the file as it is sent");
  PreviewRange range;
  range.offset = preview->StoredOffset;
  // Data holds the prefix followed by the bytes stored in the file, so the range covers only the
  // stored part. A 2-byte prefix with 100 bytes of Data gives a length of 98.
  range.length = preview->Data.size() - preview->StoredPrefix;
  range.prefix.assign(preview->Data.begin(), preview->Data.begin() + static_cast<std::ptrdiff_t>(preview->StoredPrefix));
  JobAnswer a;
  a.bytes = encodePreviewRange(range);
  a.width = preview->Width;
  a.height = preview->Height;
  return a;
}

// A JPEG starts with the SOI marker FF D8, followed by the FF of the next marker.
bool isJPEG(const std::vector<std::uint8_t>& bytes) {
  return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

// What a helper's answer to `job` must look like; anything else is refused.
Result<JobAnswer> checked(Job job, Result<JobAnswer> answer) {
  // Errors pass through unchanged; only successful answers are vetted.
  if (!answer) return answer;
  // A record's own reader checks it.
  if (job == Job::Metadata || job == Job::SensorHistogram || job == Job::PreviewRange) return answer;
  // Jobs in neither list, FrameFacts and SensorSize, must come back with no bytes at all.
  const bool jpeg = job == Job::Thumbnail || job == Job::ViewerImage || job == Job::EmbeddedPreview;
  if (jpeg ? !isJPEG(answer->bytes) : !answer->bytes.empty())
    return fail(jpeg ? "decoder helper sent a malformed answer: not a JPEG"
                     : "decoder helper sent a malformed answer: unexpected bytes");
  return answer;
}

}  // namespace

// RAW is tested first, so a RAW file is never taken for a frame format. A format outside these
// three cases, such as JPEG, falls through to nullopt.
std::optional<Format> helperFormatOf(std::string_view path) {
  if (fileutil::IsRAW(path)) return Format::RAW;
  if (auto f = formats::formatOf(path)) {
    switch (*f) {
      case formats::ImageFormat::PNG:
        return Format::PNG;
      case formats::ImageFormat::TIFF:
        return Format::TIFF;
      case formats::ImageFormat::HEIF:
        return Format::HEIF;
    }
  }
  return std::nullopt;
}

// Every case returns for RAW. A job the frame format cannot do breaks to the final failure;
// FrameFacts on a PNG is one example. Metadata is the one non-picture job that HEIF files also
// serve.
Result<JobAnswer> runDecodeJob(const Context& ctx, const JobRequest& request, int fd) {
  const bool raw = request.format == Format::RAW;
  switch (request.job) {
    case Job::Thumbnail:
      if (raw) return rawThumbnail(fd, request.name);
      return jpegAnswer(formats::renderThumbnail(imageFormat(request.format), fd));
    case Job::ViewerImage:
      if (raw) return rawAnswer(raw::RawDecoder().RenderPreviewFd(ctx, fd, request.name, request.maxSide));
      return jpegAnswer(formats::renderViewerImage(ctx, imageFormat(request.format), fd));
    case Job::EmbeddedPreview:
      if (raw) return rawAnswer(raw::RawDecoder().ExtractPreviewFd(fd, request.name));
      break;
    case Job::FrameFacts:
      if (raw) return rawFacts(fd, request.name);
      break;
    case Job::PreviewRange:
      if (raw) return rawPreviewRange(fd, request.name);
      break;
    case Job::SensorSize:
      if (raw) {
        auto meta = raw::RawDecoder().ReadMetadataFd(fd, request.name);
        if (!meta) return fail(meta.error());
        JobAnswer a;
        a.width = meta->Width;
        a.height = meta->Height;
        return a;
      }
      break;
    case Job::Metadata:
      if (raw) {
        auto meta = raw::RawDecoder().ReadMetadataFd(fd, request.name);
        if (!meta) return fail(meta.error());
        return recordAnswer(encodeMetadata(*meta));
      }
      if (request.format == Format::HEIF) return recordAnswer(formats::readHEIFExifFd(fd));
      break;
    case Job::SensorHistogram:
      if (raw) {
        auto histogram = raw::readRawHistogram(ctx, fd, request.name);
        if (!histogram) return fail(histogram.error());
        return recordAnswer(encodeHistogram(*histogram));
      }
      break;
  }
  return fail("decode job not available for this format");
}

void runDecodesIn(sandbox::DecoderPool* pool) {
  // The pointer is stored atomically. Jobs that already loaded the previous pool keep using it.
  installedPool = pool;
}

// A full-size RAW development (ViewerImage, RAW, maxSide 0) gets 180 s. Any other ViewerImage, and
// SensorHistogram, gets 60 s. Every other job gets 30 s.
std::chrono::milliseconds jobTimeout(const JobRequest& request) {
  using namespace std::chrono_literals;
  // Far beyond what any real photograph takes on a slow machine: only a
  // decoder that has lost its way gets there.
  if (request.job == Job::SensorHistogram) return 60s;
  if (request.job != Job::ViewerImage) return 30s;
  return request.format == Format::RAW && request.maxSide == 0 ? 180s : 60s;
}

Result<JobAnswer> decodeUntrusted(const Context& ctx, const JobRequest& request, const std::string& path) {
  // A cancelled context fails before the file is opened.
  if (auto err = ctx.err()) return fail(*err);
  auto file = fs::openRegularFile(path);
  if (!file) return fail(file.error());
  return decodeUntrustedFd(ctx, request, file->get());
}

// Without a pool the job runs in this process, and its answer does not go through checked. Only a
// helper's answers are vetted there.
Result<JobAnswer> decodeUntrustedFd(const Context& ctx, const JobRequest& request, int fd) {
  if (auto err = ctx.err()) return fail(*err);
  sandbox::DecoderPool* pool = installedPool;
  if (pool == nullptr) return runDecodeJob(ctx, request, fd);
  return checked(request.job, pool->run(ctx, request, fd, jobTimeout(request)));
}

Result<image::PhotoMetadata> rawMetadataUntrusted(const Context& ctx, const std::string& path) {
  auto answer = decodeUntrusted(ctx, {Job::Metadata, Format::RAW, 0, path}, path);
  if (!answer) return fail(answer.error());
  // checked lets Metadata bytes through unread, so decodeMetadata is the parse that accepts or
  // refuses the record.
  return decodeMetadata(answer->bytes);
}

Result<std::vector<std::uint8_t>> heifExifUntrusted(const Context& ctx, const std::string& path) {
  auto answer = decodeUntrusted(ctx, {Job::Metadata, Format::HEIF, 0, path}, path);
  if (!answer) return fail(answer.error());
  return std::move(answer->bytes);
}

Result<StoredPreview> storedPreviewUntrusted(const Context& ctx, int fd, const std::string& path) {
  auto answer = decodeUntrustedFd(ctx, {Job::PreviewRange, Format::RAW, 0, path}, fd);
  if (!answer) return fail(answer.error());
  auto range = decodePreviewRange(answer->bytes);
  if (!range) return fail(range.error());
  // decodePreviewRange checks the record, while width and height are passed on as the helper sent
  // them.
  return StoredPreview{std::move(*range), answer->width, answer->height};
}

bool previewRangeHoldsJPEG(int fd, std::uint64_t fileSize, const PreviewRange& r) {
  // The offset is checked first and the length is compared against fileSize - offset, so offset +
  // length is never computed and cannot overflow. With fileSize 1000, offset 990 and length 20, 20
  // > 10 is refused.
  if (r.length == 0 || r.offset > fileSize || r.length > fileSize - r.offset) return false;
  unsigned char head[3];
  // The first three bytes of the picture come from the prefix, the file, or both. A 1-byte prefix
  // leaves 2 bytes to read at the range's offset.
  std::size_t have = std::min<std::size_t>(r.prefix.size(), sizeof head);
  std::memcpy(head, r.prefix.data(), have);
  // The read is capped by the range's length. A 1-byte range with an empty prefix reads one byte
  // and then fails the have == 3 test.
  std::size_t want = std::min<std::uint64_t>(sizeof head - have, r.length);
  if (want > 0) {
    ssize_t n;
    do {
      n = ::pread(fd, head + have, want, static_cast<off_t>(r.offset));
    } while (n < 0 && errno == EINTR);
    // A short read, as when the file ends early, or a read error, refuses the range.
    if (n != static_cast<ssize_t>(want)) return false;
    have += want;
  }
  return have == sizeof head && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF;
}

Result<raw::RawHistogram> rawHistogramUntrusted(const Context& ctx, int fd, const std::string& path) {
  auto answer = decodeUntrustedFd(ctx, {Job::SensorHistogram, Format::RAW, 0, path}, fd);
  if (!answer) return fail(answer.error());
  // decodeHistogram is the record's own reader that checked relies on for SensorHistogram.
  return decodeHistogram(answer->bytes);
}

}  // namespace brivanto::thumbs
