// SPDX-License-Identifier: GPL-3.0-or-later
// GetImageMetadata over the bridge: EXIF first, LibRaw as the fallback.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "app/bindings.h"
#include "app/metadata_format.h"
#include "core/fileutil/image.h"
#include "fakes.h"
#include "testsupport/dng_writer.h"
#include "testsupport/exif_fixture.h"
#include "testsupport/jpeg_fixture.h"
#include "testsupport/samples.h"
#include "testsupport/shell.h"
#include "testsupport/temp_folder.h"
#include "tz.h"

namespace brivanto::app {
namespace {

using testsupport::TempFolder;
using testsupport::writeFile;

// Wraps the path in a one-element JSON argument array, invokes the bound GetImageMetadata and
// parses the reply body, which carries either a "result" or an "error" key.
nlohmann::json call(App& app, const std::string& path) {
  return nlohmann::json::parse(callBound(app, "GetImageMetadata", nlohmann::json::array({path}).dump()).body);
}

class MetadataCall : public ::testing::Test {
 protected:
  // The zone member is declared before the app, so it is set before the app is built and restored
  // only after the app is destroyed. EXIF times without an offset therefore come back with +03:00.
  brivanto::testing::ScopedTZ tz{brivanto::testing::kThreeHoursEast};
  std::unique_ptr<App> app = testing::newTestApp();
  TempFolder dir;
};

// The whole body is compared as a string, so key order and number formatting are part of the
// contract. 28/10 becomes "f/2.8", 37/2 becomes 18.5 and -2/3 becomes "-0.7 EV". Width and height
// stay as stored even though the orientation is 6.
TEST_F(MetadataCall, JPEGRecordHasItsExactShape) {
  writeFile(dir.file("a.jpg"), testsupport::jpegWithExif({
                                   {"Exif.Image.Make", "Ascii", "Canon"},
                                   {"Exif.Image.Model", "Ascii", "EOS 40D"},
                                   {"Exif.Image.Orientation", "Short", "6"},
                                   {"Exif.Photo.PixelXDimension", "Long", "6000"},
                                   {"Exif.Photo.PixelYDimension", "Long", "4000"},
                                   {"Exif.Photo.ISOSpeedRatings", "Short", "400"},
                                   {"Exif.Photo.ExposureTime", "Rational", "1/250"},
                                   {"Exif.Photo.FNumber", "Rational", "28/10"},
                                   {"Exif.Photo.FocalLength", "Rational", "37/2"},
                                   {"Exif.Photo.ExposureBiasValue", "SRational", "-2/3"},
                                   {"Exif.Photo.DateTimeOriginal", "Ascii", "2024:05:01 14:03:22"},
                               }));
  EXPECT_EQ(callBound(*app, "GetImageMetadata", nlohmann::json::array({dir.file("a.jpg")}).dump()).body,
            R"({"result":{"Width":6000,"Height":4000,"CameraMake":"Canon","CameraModel":"EOS 40D",)"
            R"("LensMake":"","LensModel":"","ISO":400,"Shutter":"1/250 s","Aperture":"f/2.8",)"
            R"("FocalLength":18.5,"ExposureBias":"-0.7 EV","CapturedAt":"2024-05-01T14:03:22+03:00"}})");

  // Missing tags give the empty values and the zero time.
  writeFile(dir.file("b.jpg"), testsupport::jpegWithExif({{"Exif.Image.Make", "Ascii", "Canon"}}));
  // Shutter and bias are empty while aperture reads "f/0.0", matching the zero row of the
  // formatting table.
  EXPECT_EQ(callBound(*app, "GetImageMetadata", nlohmann::json::array({dir.file("b.jpg")}).dump()).body,
            R"({"result":{"Width":0,"Height":0,"CameraMake":"Canon","CameraModel":"",)"
            R"("LensMake":"","LensModel":"","ISO":0,"Shutter":"","Aperture":"f/0.0",)"
            R"("FocalLength":0,"ExposureBias":"","CapturedAt":"0001-01-01T00:00:00Z"}})");
}

TEST_F(MetadataCall, DNGIsReadThroughEXIFAndThroughLibRawWhenEXIFFails) {
  testsupport::dng::Options options;
  options.width = 64;
  options.height = 48;
  // The file is written with no preview image.
  options.preview = testsupport::dng::Preview::None;
  ASSERT_TRUE(testsupport::dng::write(dir.file("a.dng"), options));
  // The make, model, lens and exposure values checked here are what dng::write stores when Options
  // leaves them unset.
  auto exif = call(*app, dir.file("a.dng"))["result"];
  EXPECT_EQ(exif["CameraMake"], "Brivanto");
  EXPECT_EQ(exif["CameraModel"], "Fixture One");
  EXPECT_EQ(exif["LensModel"], "35mm F2.8 Test");
  EXPECT_EQ(exif["Shutter"], "1/250 s");
  EXPECT_EQ(exif["Aperture"], "f/2.8");
  EXPECT_EQ(exif["ISO"], 400);
  EXPECT_EQ(exif["CapturedAt"], "2024-05-01T14:03:22+03:00");

  // The same file with an Olympus-style header is no plain TIFF stream; it is
  // read as an ORF container (and LibRaw identifies it too).
  std::string bytes = testsupport::readFile(dir.file("a.dng"));
  // Bytes 2 and 3 of a TIFF header hold its magic number. Replacing them leaves the byte-order
  // mark intact but stops the file from parsing as plain TIFF.
  bytes[2] = 'R';
  bytes[3] = 'O';
  writeFile(dir.file("b.orf"), bytes);
  auto viaLibRaw = call(*app, dir.file("b.orf"));
  ASSERT_TRUE(viaLibRaw.contains("result")) << viaLibRaw.dump();
  EXPECT_EQ(viaLibRaw["result"]["Shutter"], "1/250 s");
  EXPECT_EQ(viaLibRaw["result"]["Aperture"], "f/2.8");
  // On this path shutter and aperture survive, but the exposure bias comes back empty.
  EXPECT_EQ(viaLibRaw["result"]["ExposureBias"], "");
}

// A bare PNG signature and a JPEG with no EXIF are both refused by the EXIF reader. The error
// reported is LibRaw's, wrapped with the path in quotes.
TEST_F(MetadataCall, FilesNeitherReaderOpensFailWithLibRawsText) {
  writeFile(dir.file("a.png"), std::string("\x89PNG\r\n\x1a\n", 8) + std::string(64, '\0'));
  writeFile(dir.file("plain.jpg"), testsupport::tinyJPEG());
  for (const char* name : {"a.png", "plain.jpg"}) {
    auto r = call(*app, dir.file(name));
    ASSERT_TRUE(r.contains("error")) << r.dump();
    EXPECT_TRUE(
        r["error"].get<std::string>().starts_with("raw: read metadata from \"" + dir.file(name) + "\": "))
        << r["error"];
  }
}

TEST_F(MetadataCall, TIFFAndHEIFCaptureDataComeFromTheirEXIF) {
  // Missing tools fail the test rather than skip it.
  for (const char* tool : {"convert", "heif-enc", "exiftool"}) {
    ASSERT_TRUE(testsupport::have(tool)) << tool << " is needed (scripts/setup)";
  }
  using testsupport::quoted;
  using testsupport::shell;
  // A gradient PNG is the source for both a TIFF and a HEIC, so the two formats start from
  // identical pixels.
  shell("convert -size 64x48 gradient:red-blue " + quoted(dir.file("p.png")));
  shell("convert " + quoted(dir.file("p.png")) + " " + quoted(dir.file("scan.tif")));
  shell("heif-enc -q 80 " + quoted(dir.file("p.png")) + " -o " + quoted(dir.file("phone.heic")) +
        " >/dev/null");
  for (const char* name : {"scan.tif", "phone.heic"}) {
    SCOPED_TRACE(name);
    // exiftool rewrites each file in place. DateTimeOriginal carries no offset, so the app reads
    // it as local time in the fixture's zone.
    shell(
        "exiftool -q -overwrite_original -Make=Apple '-Model=iPhone 13' -ExposureTime=1/120 -FNumber=1.8 "
        "-ISO=50 '-DateTimeOriginal=2022:02:16 12:55:41' " +
        quoted(dir.file(name)));
    auto r = call(*app, dir.file(name));
    ASSERT_TRUE(r.contains("result")) << r.dump();
    EXPECT_EQ(r["result"]["CameraMake"], "Apple");
    EXPECT_EQ(r["result"]["CameraModel"], "iPhone 13");
    EXPECT_EQ(r["result"]["Shutter"], "1/120 s");
    EXPECT_EQ(r["result"]["Aperture"], "f/1.8");
    EXPECT_EQ(r["result"]["ISO"], 50);
    EXPECT_EQ(r["result"]["CapturedAt"], "2022-02-16T12:55:41+03:00");
  }

  // A phone's own picture: the capture time exiftool reads, as local wall time.
  const std::string phone = (testsupport::samplesDir() / "exif-samples/heic/IMG_5195.HEIC").string();
  // -s3 prints the bare value and -d sets its layout. Only the first line is kept, and the
  // fixture's offset is appended to form the expected string.
  std::string when = shell("exiftool -s3 -d '%Y-%m-%dT%H:%M:%S' -EXIF:DateTimeOriginal " + quoted(phone));
  when = when.substr(0, when.find('\n')) + "+03:00";
  auto r = call(*app, phone);
  ASSERT_TRUE(r.contains("result")) << r.dump();
  EXPECT_EQ(r["result"]["CapturedAt"], when);
  EXPECT_EQ(r["result"]["CameraMake"], "Apple");
}

// Runs a shell command and returns everything it wrote to stdout, read in 64 KiB chunks. If popen
// fails the result is empty. stderr is not captured and the exit status is ignored.
std::string runCommand(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

// Real cameras' files (RAW headers and JPEGs of fifteen makers) read as
// exiftool reads them: make, model, ISO, shutter, aperture, focal length and
// capture time, wherever both read the file.
TEST_F(MetadataCall, CameraHeadersAgreeWithExifTool) {
  const std::filesystem::path corpus = testsupport::samplesDir() / "camera-headers";
  ASSERT_TRUE(std::filesystem::is_directory(corpus)) << corpus;
  // `command -v` prints a path only when the tool is found, so empty output means the test is
  // skipped.
  if (runCommand("command -v exiftool").empty()) GTEST_SKIP() << "exiftool is not installed";
  // JPEGs by their EXIF, as our reader; RAW files by what exiftool prefers,
  // since several formats keep exposure outside EXIF. Numbers as stored (#),
  // but ISO as shown: Kyocera stores a step number.
  std::string jpegs, raws;
  for (const auto& e : std::filesystem::directory_iterator(corpus)) {
    (fileutil::IsRAW(e.path().string()) ? raws : jpegs) += " '" + e.path().string() + "'";
  }
  // The parse runs with exceptions off, so bad output gives a discarded value. is_array then fails
  // the assertion below instead of throwing.
  auto peers = nlohmann::json::parse(
      runCommand("exiftool -j -Make -Model -ISO -ExposureTime# -FNumber# -FocalLength# -DateTimeOriginal" +
                 raws + " 2>/dev/null"),
      nullptr, false);
  auto jpegPeers = nlohmann::json::parse(
      runCommand("exiftool -j -EXIF:Make -EXIF:Model -EXIF:ISO -EXIF:ExposureTime# -EXIF:FNumber# "
                 "-EXIF:FocalLength# -EXIF:DateTimeOriginal" +
                 jpegs + " 2>/dev/null"),
      nullptr, false);
  ASSERT_TRUE(peers.is_array() && jpegPeers.is_array());
  // Both result sets are checked together. Each entry keeps its own SourceFile path, which is used
  // to call the app.
  for (auto& p : jpegPeers) peers.push_back(p);
  ASSERT_GE(peers.size(), 18u);
  int rawFiles = 0;
  for (const auto& peer : peers) {
    const std::string file = peer["SourceFile"];
    SCOPED_TRACE(file);
    // Entries without Make are files exiftool got nothing from, so they are not compared.
    if (!peer.contains("Make")) continue;  // exiftool reads nothing of ours
    rawFiles += fileutil::IsRAW(file);
    auto got = call(*app, file);
    ASSERT_TRUE(got.contains("result")) << got.dump();
    const auto& md = got["result"];
    // Strings pass through unchanged; a value exiftool reports as a number, such as a numeric
    // model, becomes its JSON text. A missing key becomes "".
    auto text = [&](const char* key) {
      return peer.contains(key) ? (peer[key].is_string() ? peer[key].get<std::string>() : peer[key].dump())
                                : "";
    };
    // A missing key counts as 0.0, matching the zero the app reports for an absent tag.
    auto number = [&](const char* key) { return peer.contains(key) ? peer[key].get<double>() : 0.0; };
    EXPECT_EQ(md["CameraMake"], text("Make"));
    EXPECT_EQ(md["CameraModel"], text("Model"));
    EXPECT_EQ(md["ISO"].get<double>(), number("ISO"));
    // The expected text comes from the app's own formatters fed with exiftool's stored number (the
    // # suffix), so only the underlying values are compared.
    EXPECT_EQ(md["Shutter"], formatShutter(number("ExposureTime")));
    EXPECT_EQ(md["Aperture"], formatAperture(number("FNumber")));
    EXPECT_NEAR(md["FocalLength"].get<double>(), number("FocalLength"), 1e-9);
    std::string when = text("DateTimeOriginal");
    // The EXIF layout "YYYY:MM:DD HH:MM:SS" is 19 characters. The colons at 4 and 7 become dashes
    // and the space at 10 becomes T.
    ASSERT_EQ(when.size(), 19u);
    when[4] = when[7] = '-';
    when[10] = 'T';
    EXPECT_EQ(md["CapturedAt"], when + "+03:00");
  }
  // Exactly three of the compared files must be RAW, so a corpus that lost its RAW samples fails
  // here.
  EXPECT_EQ(rawFiles, 3);
}

}  // namespace
}  // namespace brivanto::app
