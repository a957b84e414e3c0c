// SPDX-License-Identifier: GPL-3.0-or-later
// Real photographs: the TIFF and HEIC/HEIF samples, their size and
// orientation, their pixels against the peers' decode, and the capture time
// in a HEIF file's EXIF block against exiftool's reading.
#include <gtest/gtest.h>

#include <exiv2/exiv2.hpp>
#include <filesystem>
#include <regex>
#include <string>

#include "core/thumbs/formats/decode.h"
#include "image_tools.h"
#include "testsupport/samples.h"
#include "testsupport/temp_folder.h"

namespace brivanto::thumbs::formats {
namespace {

using formats_test::compare;
using formats_test::quoted;
using formats_test::referenceDecode;
using formats_test::shell;

// The kept samples, then the larger sample folder's when it is there.
std::vector<std::string> samples(const std::string& folder, const std::regex& name) {
  std::vector<std::string> out;
  for (const auto& base : testsupport::sampleRoots()) {
    const auto root = base / "exif-samples" / folder;
    if (!std::filesystem::is_directory(root)) continue;
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
      if (entry.is_regular_file() && std::regex_search(entry.path().filename().string(), name)) {
        found.push_back(entry.path().string());
      }
    }
    std::sort(found.begin(), found.end());
    out.insert(out.end(), found.begin(), found.end());
  }
  return out;
}

int exiftoolInt(const std::string& tag, const std::string& path, int absent) {
  const std::string text = shell("exiftool -s3 -n -" + tag + " " + quoted(path));
  return text.empty() ? absent : std::stoi(text);
}

TEST(CorpusTIFF, SizeOrientationAndPixelsMatchThePeers) {
  const auto files = samples("tiff", std::regex("\\.tiff?$", std::regex::icase));
  ASSERT_FALSE(files.empty()) << "no sample photographs in " << testsupport::samplesDir();
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    auto full = decodeFile(ImageFormat::TIFF, path, DecodeRequest{});
    ASSERT_TRUE(full) << full.error().message();
    EXPECT_EQ(full->fullWidth, exiftoolInt("ImageWidth", path, 0));
    EXPECT_EQ(full->fullHeight, exiftoolInt("ImageHeight", path, 0));
    EXPECT_EQ(full->orientation, exiftoolInt("Orientation", path, 1));
    const auto diff = compare(full->image, referenceDecode(path));
    EXPECT_LE(diff.max, 1) << "mean " << diff.mean;
  }
}

// heif-info's "image: WxH ..., primary" line: the size after rotation.
std::pair<int, int> heifInfoSize(const std::string& path) {
  std::smatch m;
  const std::string info = shell("heif-info " + quoted(path));
  if (!std::regex_search(info, m, std::regex("image: (\\d+)x(\\d+) \\(id=\\d+\\), primary"))) return {0, 0};
  return {std::stoi(m[1]), std::stoi(m[2])};
}

TEST(CorpusHEIF, ThumbnailSizesAreUprightAndPixelsMatchLibheifsOwnTool) {
  const auto files = samples("heic", std::regex("\\.hei[cf]$", std::regex::icase));
  ASSERT_FALSE(files.empty()) << "no sample photographs in " << testsupport::samplesDir();
  testsupport::TempFolder dir;
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    const auto [width, height] = heifInfoSize(path);
    auto thumb = decodeFile(ImageFormat::HEIF, path, DecodeRequest{.minWidth = 256});
    ASSERT_TRUE(thumb) << thumb.error().message();
    EXPECT_EQ(thumb->fullWidth, width);
    EXPECT_EQ(thumb->fullHeight, height);
    EXPECT_EQ(thumb->orientation, 1);  // rotation and mirroring already applied
    const int factor = std::max(width / 256, 1);
    EXPECT_EQ(thumb->image.width, (width + factor - 1) / factor);
    EXPECT_EQ(thumb->image.height, (height + factor - 1) / factor);

    // The whole picture at full size against heif-convert's, for the small
    // sample and for those turned by their container (a rotation, mirror or
    // crop applied differently would not match); the others are 12-16 MP and
    // only their sizes are checked, to keep the suite quick.
    if (static_cast<long>(width) * height > 1'000'000 && exiftoolInt("Orientation", path, 1) == 1) continue;
    auto full = decodeFile(ImageFormat::HEIF, path, DecodeRequest{});
    ASSERT_TRUE(full) << full.error().message();
    const std::string png = dir.file("ref.png");
    shell("heif-convert " + quoted(path) + " " + quoted(png) + " >/dev/null");
    const auto diff = compare(full->image, referenceDecode(png));
    EXPECT_LE(diff.max, 2) << "mean " << diff.mean;
  }
}

TEST(CorpusHEIF, CaptureTimeInTheExifBlockIsWhatExiftoolReads) {
  const auto files = samples("heic", std::regex("\\.hei[cf]$", std::regex::icase));
  ASSERT_FALSE(files.empty()) << "no sample photographs in " << testsupport::samplesDir();
  int dated = 0;
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    auto exif = readHEIFExif(path);
    ASSERT_TRUE(exif) << exif.error().message();
    ASSERT_GE(exif->size(), 8u);
    const std::string header(exif->begin(), exif->begin() + 4);
    EXPECT_TRUE(header == std::string("II*\0", 4) || header == std::string("MM\0*", 4));

    Exiv2::ExifData data;
    Exiv2::ExifParser::decode(data, exif->data(), static_cast<std::uint32_t>(exif->size()));
    const auto it = data.findKey(Exiv2::ExifKey("Exif.Photo.DateTimeOriginal"));
    const std::string ours = it == data.end() ? "" : it->toString();
    const std::string theirs = shell("exiftool -s3 -EXIF:DateTimeOriginal " + quoted(path));
    EXPECT_EQ(ours, theirs.substr(0, theirs.find('\n')));
    dated += !ours.empty();
  }
  EXPECT_GE(dated, 1);  // the iPhone pictures carry one
}

}  // namespace
}  // namespace brivanto::thumbs::formats
