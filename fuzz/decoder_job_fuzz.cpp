// SPDX-License-Identifier: GPL-3.0-or-later
// Any file, handed to a decoder helper as a photograph, through every job
// a helper does: each ends in an answer or an error. Under libFuzzer the
// helper's entry point runs in the fuzzer's own process, where a crash is a
// finding; the seed replay (tests/fuzz_seeds) sends each input to the
// program's real helper instead, where a crashing decoder must cost only
// that job, and a sanitizer report still fails the run.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "core/thumbs/decode_jobs.h"
#include "support/fs.h"

using namespace brivanto;
using sandbox::Format;
using sandbox::Job;
using sandbox::JobRequest;

namespace {

const JobRequest kJobs[] = {
    {Job::Thumbnail, Format::PNG, 0, "fuzz.png"},
    {Job::Thumbnail, Format::TIFF, 0, "fuzz.tif"},
    {Job::Thumbnail, Format::HEIF, 0, "fuzz.heic"},
    {Job::Thumbnail, Format::RAW, 0, "fuzz.dng"},
    {Job::ViewerImage, Format::TIFF, 2048, "fuzz.tif"},
    {Job::ViewerImage, Format::HEIF, 2048, "fuzz.heic"},
    {Job::ViewerImage, Format::RAW, 2048, "fuzz.dng"},
    {Job::EmbeddedPreview, Format::RAW, 0, "fuzz.dng"},
    {Job::FrameFacts, Format::RAW, 0, "fuzz.dng"},
    {Job::SensorSize, Format::RAW, 0, "fuzz.dng"},
    {Job::Metadata, Format::RAW, 0, "fuzz.dng"},
    {Job::Metadata, Format::HEIF, 0, "fuzz.heic"},
    {Job::SensorHistogram, Format::RAW, 0, "fuzz.dng"},
    {Job::PreviewRange, Format::RAW, 0, "fuzz.dng"},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::Fd photo(::memfd_create("photo", MFD_CLOEXEC));
  if (photo.get() < 0) return 0;
  for (std::size_t at = 0; at < size;) {
    const ssize_t n = ::write(photo.get(), data + at, size - at);
    if (n <= 0) return 0;
    at += static_cast<std::size_t>(n);
  }
#ifdef BRIVANTO_DECODER
  static auto* pool = new sandbox::DecoderPool(BRIVANTO_DECODER, 1);
#endif
  for (const JobRequest& job : kJobs) {
#ifdef BRIVANTO_DECODER
    (void)pool->run(Context::background(), job, photo.get(), thumbs::jobTimeout(job));
#else
    (void)thumbs::runDecodeJob(Context::background(), job, photo.get());
#endif
  }
  return 0;
}
