// SPDX-License-Identifier: GPL-3.0-or-later
// Damaged and foreign files under RAW names: every operation ends with a
// clear error (or a valid result), never a crash or a leak.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/raw/libraw/raw_decoder.h"
#include "raw_test_util.h"
#include "support/context.h"
#include "support/quote.h"
#include "testsupport/samples.h"

namespace brivanto::raw {
namespace {

using namespace rawtest;
namespace dng = testsupport::dng;

// Inputs take these nine extensions in turn (index modulo the array size), so one kind of damage
// is tried under several RAW names.
const char* const kRawExtensions[] = {".nef", ".cr2", ".cr3", ".dng", ".arw", ".raf", ".rw2", ".rw3", ".orf"};

// Tallies how the three operations of runAll ended; each runAll call adds exactly three counts
// between the two fields.
struct Outcomes {
  int failed = 0;
  int succeeded = 0;
};

// A failure must name the step and the file and say what went wrong; a
// success must hold a JPEG of the size it claims.
void checkPreview(const Result<RawPreview>& r, const std::string& step, const std::string& path,
                  Outcomes& o) {
  if (r) {
    ++o.succeeded;
    Decoded d = decodeJPEG(r->Data);
    EXPECT_EQ(r->MIME, "image/jpeg");
    EXPECT_GT(d.width, 0) << step << " returned bytes that are not a JPEG";
    // Only a rendered preview is held to its claimed size; an extracted embedded preview just has
    // to decode to a nonzero width.
    if (step == "render RAW preview") {
      EXPECT_EQ(d.width, r->Width);
      EXPECT_EQ(d.height, r->Height);
    }
    return;
  }
  ++o.failed;
  const std::string& msg = r.error().message();
  const std::string head = step + " from " + quote(path) + ": ";
  // rfind(head, 0) == 0 is a prefix test: the message must begin with the step, "from" and the
  // quoted path. ASSERT stops here so the checks below never run on a wrong message.
  ASSERT_EQ(msg.rfind(head, 0), 0u) << msg;
  EXPECT_GT(msg.size(), head.size()) << msg;
  // An unmapped LibRaw code would surface as this fallback text, so its absence shows every
  // failure got a real description.
  EXPECT_EQ(msg.find("unknown LibRaw error"), std::string::npos) << msg;
}

void checkMetadata(const Result<image::PhotoMetadata>& r, const std::string& path, Outcomes& o) {
  if (r) {
    ++o.succeeded;
    return;
  }
  ++o.failed;
  // Metadata errors carry a "raw: " prefix, unlike the preview errors checked above.
  const std::string head = "raw: read metadata from " + quote(path) + ": ";
  ASSERT_EQ(r.error().message().rfind(head, 0), 0u) << r.error().message();
  EXPECT_GT(r.error().message().size(), head.size());
}

// A fresh decoder and background context per path, so no state carries over between damaged
// inputs.
Outcomes runAll(const std::string& path) {
  RawDecoder decoder;
  Context bg;
  Outcomes o;
  checkPreview(decoder.ExtractPreview(bg, path), "extract embedded RAW preview", path, o);
  checkPreview(decoder.RenderPreview(bg, path, 2048), "render RAW preview", path, o);
  checkMetadata(decoder.ReadMetadata(bg, path), path, o);
  return o;
}

TEST(RawRobustness, TruncatedFiles) {
  TempFolder dir;
  dng::Options opts;
  opts.previewWidth = 320;
  opts.previewHeight = 240;
  auto full = dng::make(opts);
  ASSERT_TRUE(full.has_value());
  const std::size_t n = full->size();
  // The RAW data is taken as the file's tail at 2 bytes per pixel. For the default 1600 x 1200
  // fixture that is 3,840,000 bytes, and the cuts below are placed around that boundary.
  const std::size_t rawStart = n - static_cast<std::size_t>(opts.width) * opts.height * 2;
  struct Cut {
    const char* where;
    std::size_t size;
  } cuts[] = {
      {"empty", 0},
      {"inside the header", 5},
      {"after the header", 8},
      {"inside the first directory", 60},
      {"inside the preview", rawStart - 2000},
      {"at the start of the RAW data", rawStart},
      {"half of the RAW data", rawStart + (n - rawStart) / 2},
      {"one byte short", n - 1},
  };
  // Advances once per cut to pick the next extension, so neighbouring cuts get different RAW
  // names.
  std::size_t i = 0;
  for (const auto& cut : cuts) {
    SCOPED_TRACE(cut.where);
    std::string path = dir.file(std::string("cut") + kRawExtensions[i++ % std::size(kRawExtensions)]);
    writeBytes(path, std::vector<std::uint8_t>(full->begin(),
                                               full->begin() + static_cast<std::ptrdiff_t>(cut.size)));
    runAll(path);
  }
  // Nothing usable before the directories are complete.
  for (std::size_t size : {std::size_t{0}, std::size_t{5}, std::size_t{8}}) {
    // The same name is rewritten for each size; only sizes that end before the directories must
    // fail all three operations.
    std::string path = dir.file("short.nef");
    writeBytes(path,
               std::vector<std::uint8_t>(full->begin(), full->begin() + static_cast<std::ptrdiff_t>(size)));
    Outcomes o = runAll(path);
    EXPECT_EQ(o.succeeded, 0) << size;
  }
}

TEST(RawRobustness, RandomBytes) {
  TempFolder dir;
  // A fixed seed makes every run produce the same bytes, so a failure can be reproduced.
  std::mt19937 rng(20240501);
  std::size_t i = 0;
  for (std::size_t size : {1, 16, 512, 4096, 65536, 1000003}) {
    for (int variant = 0; variant < 3; ++variant) {
      std::vector<std::uint8_t> data(size);
      for (auto& b : data) b = static_cast<std::uint8_t>(rng());
      // Some start like a TIFF so the directory parser gets garbage to chew on.
      if (variant == 1 && size >= 8) {
        const std::uint8_t tiff[] = {'I', 'I', 42, 0, 8, 0, 0, 0};
        std::copy(std::begin(tiff), std::end(tiff), data.begin());
      }
      if (variant == 2 && size >= 8) {
        const std::uint8_t tiff[] = {'M', 'M', 0, 42, 0, 0, 0, 8};
        std::copy(std::begin(tiff), std::end(tiff), data.begin());
      }
      std::string path =
          dir.file("random" + std::to_string(i) + kRawExtensions[i % std::size(kRawExtensions)]);
      ++i;
      writeBytes(path, data);
      SCOPED_TRACE(path);
      Outcomes o = runAll(path);
      // No random file, even one with a TIFF header, may yield a preview or metadata.
      EXPECT_EQ(o.succeeded, 0);
    }
  }
}

TEST(RawRobustness, SampleJPEGAndTIFFFilesUnderRawNames) {
  std::vector<std::filesystem::directory_entry> entries;
  for (const auto& root : testsupport::sampleRoots()) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) entries.push_back(entry);
  }
  TempFolder dir;
  std::size_t i = 0;
  Outcomes total;
  for (const auto& entry : entries) {
    if (!entry.is_regular_file()) continue;
    std::string ext = entry.path().extension().string();
    // Lowercased through unsigned char so that ".JPG" matches and std::tolower never sees a
    // negative value.
    for (auto& ch : ext) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (ext != ".jpg" && ext != ".jpeg" && ext != ".tif" && ext != ".tiff") continue;
    std::string path =
        dir.file(entry.path().stem().string() + kRawExtensions[i++ % std::size(kRawExtensions)]);
    // Stems can repeat across sample roots, hence the overwrite. The copy is removed after its
    // run.
    std::filesystem::copy_file(entry.path(), path, std::filesystem::copy_options::overwrite_existing);
    SCOPED_TRACE(entry.path().string());
    Outcomes o = runAll(path);
    total.failed += o.failed;
    total.succeeded += o.succeeded;
    std::filesystem::remove(path);
  }
  // i counts only the JPEG and TIFF files that were actually run.
  EXPECT_GE(i, 30u);  // at least the kept samples
  std::printf("[ measure  ] %zu sample files, %d operations failed cleanly, %d succeeded\n", i, total.failed,
              total.succeeded);
}

}  // namespace
}  // namespace brivanto::raw
