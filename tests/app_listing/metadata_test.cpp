// GetImageMetadata over the bridge: EXIF first, LibRaw as the fallback.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/bindings.h"
#include "fakes.h"
#include "testsupport/dng_writer.h"
#include "testsupport/exif_tags_fixture.h"
#include "testsupport/jpeg_fixture.h"
#include "testsupport/temp_folder.h"
#include "tz.h"

namespace brivanto::app {
namespace {

using testsupport::TempFolder;
using testsupport::writeFile;

nlohmann::json call(App& app, const std::string& path) {
  return nlohmann::json::parse(callBound(app, "GetImageMetadata", nlohmann::json::array({path}).dump()).body);
}

class MetadataCall : public ::testing::Test {
 protected:
  brivanto::testing::ScopedTZ tz{brivanto::testing::kThreeHoursEast};
  std::unique_ptr<App> app = testing::newTestApp();
  TempFolder dir;
};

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
  EXPECT_EQ(callBound(*app, "GetImageMetadata", nlohmann::json::array({dir.file("b.jpg")}).dump()).body,
            R"({"result":{"Width":0,"Height":0,"CameraMake":"Canon","CameraModel":"",)"
            R"("LensMake":"","LensModel":"","ISO":0,"Shutter":"","Aperture":"f/0.0",)"
            R"("FocalLength":0,"ExposureBias":"","CapturedAt":"0001-01-01T00:00:00Z"}})");
}

TEST_F(MetadataCall, DNGIsReadThroughEXIFAndThroughLibRawWhenEXIFFails) {
  testsupport::dng::Options options;
  options.width = 64;
  options.height = 48;
  options.preview = testsupport::dng::Preview::None;
  ASSERT_TRUE(testsupport::dng::write(dir.file("a.dng"), options));
  auto exif = call(*app, dir.file("a.dng"))["result"];
  EXPECT_EQ(exif["CameraMake"], "Brivanto");
  EXPECT_EQ(exif["CameraModel"], "Fixture One");
  EXPECT_EQ(exif["LensModel"], "35mm F2.8 Test");
  EXPECT_EQ(exif["Shutter"], "1/250 s");
  EXPECT_EQ(exif["Aperture"], "f/2.8");
  EXPECT_EQ(exif["ISO"], 400);
  EXPECT_EQ(exif["CapturedAt"], "2024-05-01T14:03:22+03:00");

  // The same file with an Olympus-style header is no TIFF stream for the EXIF
  // reader, but LibRaw still identifies it.
  std::string bytes = testsupport::readFile(dir.file("a.dng"));
  bytes[2] = 'R';
  bytes[3] = 'O';
  writeFile(dir.file("b.orf"), bytes);
  auto viaLibRaw = call(*app, dir.file("b.orf"));
  ASSERT_TRUE(viaLibRaw.contains("result")) << viaLibRaw.dump();
  EXPECT_EQ(viaLibRaw["result"]["Shutter"], "1/250 s");
  EXPECT_EQ(viaLibRaw["result"]["Aperture"], "f/2.8");
  EXPECT_EQ(viaLibRaw["result"]["ExposureBias"], "");
}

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

}  // namespace
}  // namespace brivanto::app
