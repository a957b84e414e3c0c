// SPDX-License-Identifier: GPL-3.0-or-later
// The decodes a hostile photograph could bring down: PNG, TIFF and HEIF
// frames through their libraries and RAW files through LibRaw. Each is a
// job for a decoder helper (core/sandbox), which runs it on the descriptor
// the program hands it, with the very functions the program would call.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/sandbox/decoder_pool.h"
#include "core/image/photo_metadata.h"
#include "core/raw/libraw/raw_histogram.h"
#include "core/sandbox/job.h"
#include "core/thumbs/job_records.h"
#include "support/context.h"
#include "support/error.h"

namespace brivanto::thumbs {

// RAW for every RAW file, else the frame's own format (PNG, TIFF, HEIF);
// nullopt for a JPEG or anything else, which is decoded in process.
std::optional<sandbox::Format> helperFormatOf(std::string_view path);

// The helper's entry point: one job on `fd`, a file the program opened with
// fs::openRegularFile. Also the entry of the decoder-job fuzz target.
Result<sandbox::JobAnswer> runDecodeJob(const Context& ctx, const sandbox::JobRequest& request, int fd);

// From now on jobs run in the helpers of `pool`, which must outlive every
// job (the program's lives until the process ends). Before that, and after
// a null pool, they run in this process (tests, benchmarks).
void runDecodesIn(sandbox::DecoderPool* pool);

// How long a helper may work on one job before it is killed.
std::chrono::milliseconds jobTimeout(const sandbox::JobRequest& request);

// Opens `path` with the safe open and runs the job on it, in a helper when
// a pool is set. A helper that dies, hangs or answers what its job cannot
// produce (not a JPEG where one belongs) fails this job alone.
Result<sandbox::JobAnswer> decodeUntrusted(const Context& ctx, const sandbox::JobRequest& request,
                                           const std::string& path);
// The same on a file the caller opened with fs::openRegularFile.
Result<sandbox::JobAnswer> decodeUntrustedFd(const Context& ctx, const sandbox::JobRequest& request, int fd);

// The photograph's parses that are not pictures, each run as a job as above:
// LibRaw's metadata of a RAW file, a HEIF file's EXIF block (empty when it
// has none), a RAW file's sensor-data histogram (on an open file, for the
// histogram cache, which keys on that very descriptor).
Result<image::PhotoMetadata> rawMetadataUntrusted(const Context& ctx, const std::string& path);
Result<std::vector<std::uint8_t>> heifExifUntrusted(const Context& ctx, const std::string& path);
Result<raw::RawHistogram> rawHistogramUntrusted(const Context& ctx, int fd, const std::string& path);

// Where a RAW file's embedded JPEG lies in the file open as `fd`, with the
// preview's size. Only the record is checked here: whether the range lies
// in the file and holds a JPEG is the caller's to check before sending it.
struct StoredPreview {
  PreviewRange range;
  std::int32_t width = 0;
  std::int32_t height = 0;
};
Result<StoredPreview> storedPreviewUntrusted(const Context& ctx, int fd, const std::string& path);
// The helper's record is believed only as far as the file bears it out: the
// range lies within the file of `fileSize` bytes open as `fd`, and the
// picture it makes (the prefix, then the range) begins a JPEG.
bool previewRangeHoldsJPEG(int fd, std::uint64_t fileSize, const PreviewRange& r);

}  // namespace brivanto::thumbs
