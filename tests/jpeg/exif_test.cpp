// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "core/jpeg/exif.h"
#include "core/jpeg/exif_tags.h"
#include "testsupport/exif_fixture.h"
#include "testsupport/jpeg_fixture.h"
#include "testsupport/temp_folder.h"
#include "tz.h"

namespace brivanto::jpeg {
namespace {

using namespace std::chrono;
using testsupport::ExifTag;
using testsupport::exifTIFF;
using testsupport::jpegWithExif;
using testsupport::TempFolder;
using testsupport::writeFile;

// Builds the expected capture time from a UTC instant and a whole-hour offset, so a test checks
// the instant and the zone offset together.
image::CaptureTime at(sys_seconds utc, int offsetHours) {
  return image::CaptureTime{utc, hours(offsetHours)};
}

// Builds a UTC instant from calendar fields through the chrono civil calendar. For example,
// utc(2024, 5, 1, 11, 3, 22) is 11:03:22 UTC, which is the wall time 14:03:22 in a zone three
// hours east.
sys_seconds utc(int y, unsigned m, unsigned d, int h, int min, int s) {
  return sys_days(year(y) / month(m) / day(d)) + hours(h) + minutes(min) + seconds(s);
}

// Writes a JPEG carrying the given tags to a.jpg and reads it back. Each call overwrites the same
// file in the folder.
Result<image::PhotoMetadata> readJPEG(const TempFolder& dir, const std::vector<ExifTag>& tags) {
  writeFile(dir.file("a.jpg"), jpegWithExif(tags));
  return ReadJPEGMetadata(Context::background(), dir.file("a.jpg"));
}

// Each tag is stored with the kind the reader expects, so every field must come through with its
// value.
TEST(ExifReader, ReadsEveryFieldWithItsKind) {
  // The expected capture time below carries a +3 h offset and an instant three hours earlier than
  // the wall time, which holds only while this zone is set. The guard puts back the previous TZ
  // when the test ends.
  testing::ScopedTZ tz(testing::kThreeHoursEast);
  TempFolder dir;
  auto m = readJPEG(dir, {{"Exif.Image.Make", "Ascii", " Canon "},
                          {"Exif.Image.Model", "Ascii", "EOS 40D"},
                          {"Exif.Image.Orientation", "Short", "6"},
                          {"Exif.Photo.PixelXDimension", "Long", "6000"},
                          {"Exif.Photo.PixelYDimension", "Short", "4000"},
                          {"Exif.Photo.LensMake", "Ascii", "Canon"},
                          {"Exif.Photo.LensModel", "Ascii", "EF 35mm f/2"},
                          {"Exif.Photo.ISOSpeedRatings", "Short", "400"},
                          {"Exif.Photo.ExposureTime", "Rational", "1/250"},
                          {"Exif.Photo.FNumber", "Rational", "28/10"},
                          {"Exif.Photo.FocalLength", "Rational", "35/1"},
                          {"Exif.Photo.ExposureBiasValue", "SRational", "-2/3"},
                          {"Exif.Photo.DateTimeOriginal", "Ascii", "2024:05:01 14:03:22"}});
  // ASSERT ends the test on failure, so the dereferences of m below never touch an error result.
  ASSERT_TRUE(m) << m.error().message();
  EXPECT_EQ(m->CameraMake, "Canon");  // the padding cameras add is trimmed
  EXPECT_EQ(m->CameraModel, "EOS 40D");
  // Orientation 6 stands for a turned picture, yet the next two lines expect the stored dimensions
  // unchanged.
  EXPECT_EQ(m->Orientation, 6);
  EXPECT_EQ(m->Width, 6000);  // never swapped for the orientation
  EXPECT_EQ(m->Height, 4000);
  EXPECT_EQ(m->LensMake, "Canon");
  EXPECT_EQ(m->LensModel, "EF 35mm f/2");
  EXPECT_EQ(m->ISO, 400);
  // Rationals are divided out: 1/250 gives 0.004 and 28/10 gives 2.8.
  EXPECT_DOUBLE_EQ(m->Shutter, 1.0 / 250);
  EXPECT_DOUBLE_EQ(m->Aperture, 2.8);
  EXPECT_EQ(m->FocalLength, 35);
  // The signed rational keeps its sign: -2/3 gives about -0.667.
  EXPECT_DOUBLE_EQ(m->ExposureBias, -2.0 / 3);
  // Wall time 14:03:22 at +3 h gives 11:03:22 UTC.
  EXPECT_EQ(m->CapturedAt, at(utc(2024, 5, 1, 11, 3, 22), 3));
}

// Every tag here is stored with the wrong kind, so each field falls back to zero or empty instead
// of being converted.
TEST(ExifReader, TagsOfAnotherKindOrWithoutValueGiveZero) {
  TempFolder dir;
  auto m = readJPEG(dir, {{"Exif.Image.Make", "Short", "5"},
                          {"Exif.Image.Model", "Undefined", "65 66"},
                          {"Exif.Photo.PixelXDimension", "Rational", "6000/1"},
                          {"Exif.Photo.ISOSpeedRatings", "Rational", "400/1"},
                          {"Exif.Photo.ExposureTime", "Short", "250"},
                          {"Exif.Photo.FNumber", "Rational", "28/0"},
                          {"Exif.Photo.FocalLength", "Ascii", "35"},
                          {"Exif.Photo.DateTimeOriginal", "Short", "2024"},
                          {"Exif.Image.DateTime", "Ascii", "2024:05:01 14:03:22"}});
  ASSERT_TRUE(m) << m.error().message();
  EXPECT_EQ(m->CameraMake, "");
  EXPECT_EQ(m->CameraModel, "");
  // A Rational 6000/1 is not taken as a width, even though it divides to a whole number.
  EXPECT_EQ(m->Width, 0);
  EXPECT_EQ(m->ISO, 0);
  EXPECT_EQ(m->Shutter, 0);
  EXPECT_EQ(m->Aperture, 0);  // zero denominator
  EXPECT_EQ(m->FocalLength, 0);
  // A DateTimeOriginal of the wrong kind is not replaced by DateTime.
  EXPECT_EQ(m->CapturedAt, std::nullopt);
}

// With only DateTime present, it becomes the capture time: 23:59:59 local at +3 h gives 20:59:59
// UTC on the same day.
TEST(ExifReader, CaptureTimeFallsBackToDateTimeAndRejectsOtherForms) {
  testing::ScopedTZ tz(testing::kThreeHoursEast);
  TempFolder dir;
  auto m = readJPEG(dir, {{"Exif.Image.DateTime", "Ascii", "2023:12:31 23:59:59"}});
  ASSERT_TRUE(m) << m.error().message();
  EXPECT_EQ(m->CapturedAt, at(utc(2023, 12, 31, 20, 59, 59), 3));

  // Cases for the parser on its own. Trailing NULs, a one-digit hour and 29 February in a leap
  // year are accepted. Other separators, an all-zero or blank date, out-of-range fields, 29
  // February 2023, extra or missing characters and empty text give no time. Midnight on 29
  // February at +3 h falls on 28 February at 21:00 UTC.
  struct Case {
    std::string text;
    std::optional<image::CaptureTime> want;
  } cases[] = {
      {"2024:05:01 14:03:22", at(utc(2024, 5, 1, 11, 3, 22), 3)},
      {std::string("2024:05:01 14:03:22\0\0", 21), at(utc(2024, 5, 1, 11, 3, 22), 3)},
      {"2024:05:01 4:03:22", at(utc(2024, 5, 1, 1, 3, 22), 3)},
      {"2024:02:29 00:00:00", at(utc(2024, 2, 28, 21, 0, 0), 3)},
      {"2024-05-01 14:03:22", std::nullopt},
      {"0000:00:00 00:00:00", std::nullopt},
      {"    :  :     :  :  ", std::nullopt},
      {"2023:02:29 10:00:00", std::nullopt},
      {"2024:13:01 10:00:00", std::nullopt},
      {"2024:05:01 24:00:00", std::nullopt},
      {"2024:05:01 14:60:00", std::nullopt},
      {"2024:05:01 14:03:22Z", std::nullopt},
      {"2024:05:01T14:03:22", std::nullopt},
      {"2024:05:01 14:03", std::nullopt},
      {"", std::nullopt},
  };
  // The zone set at the start of this test is still in force here, so every accepted case expects
  // an offset of 3.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(detail::parseExifDateTime(c.text), c.want);
  }
}

// Sub-second digits are read as a decimal fraction and given in milliseconds. "25" is 0.25 s, or
// 250. "1234" keeps three digits, giving 123. Trailing NULs are ignored, and blank, empty or
// non-digit text gives 0.
TEST(ExifReader, SubSecondsAreADecimalFractionOfTheSecond) {
  struct Case {
    std::string text;
    int wantMs;
  } cases[] = {
      {"25", 250}, {"5", 500}, {"123", 123}, {"1234", 123}, {"07", 70}, {"000", 0},
      {std::string("4\0\0", 3), 400}, {"  ", 0}, {"", 0}, {"x1", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(detail::parseExifSubSeconds(c.text), c.wantMs);
  }
}

// The primary directory and the Exif directory both carry ExposureTime. The Exif value, 1/500,
// must be the one read.
TEST(ExifReader, ExifDirectoryWinsOverThePrimaryImageDirectory) {
  TempFolder dir;
  auto m = readJPEG(dir, {{"Exif.Image.ExposureTime", "Rational", "1/10"},
                          {"Exif.Photo.ExposureTime", "Rational", "1/500"}});
  ASSERT_TRUE(m) << m.error().message();
  EXPECT_DOUBLE_EQ(m->Shutter, 1.0 / 500);
}

// The same tags are read in both byte orders from a bare TIFF file and from in-memory blocks, with
// and without the Exif identifier prefix. Each in-memory result must equal the file result.
TEST(ExifReader, ReadsTIFFStreamsAndBareBlocks) {
  std::vector<ExifTag> tags = {{"Exif.Image.Make", "Ascii", "Nikon"},
                               {"Exif.Photo.FNumber", "Rational", "4/1"}};
  TempFolder dir;
  for (bool bigEndian : {false, true}) {
    SCOPED_TRACE(bigEndian);
    std::string tiff = exifTIFF(tags, bigEndian);
    writeFile(dir.file("scan.tif"), tiff);
    auto fromFile = ReadJPEGMetadata(Context::background(), dir.file("scan.tif"));
    ASSERT_TRUE(fromFile) << fromFile.error().message();
    EXPECT_EQ(fromFile->CameraMake, "Nikon");
    EXPECT_EQ(fromFile->Aperture, 4);

    for (std::string block : {tiff, std::string("Exif\0\0", 6) + tiff}) {
      auto fromBytes =
          readExifBlockMetadata(std::span(reinterpret_cast<const std::uint8_t*>(block.data()), block.size()));
      ASSERT_TRUE(fromBytes) << fromBytes.error().message();
      // The whole metadata record is compared, not single fields.
      EXPECT_EQ(*fromBytes, *fromFile);
    }
  }
  std::string junk = "Exif\0\0not a TIFF header";
  EXPECT_FALSE(
      readExifBlockMetadata(std::span(reinterpret_cast<const std::uint8_t*>(junk.data()), junk.size())));
}

// Each failure carries the stage that failed and its cause in one message, checked word for word.
TEST(ExifReader, FailsWithoutEXIFData) {
  TempFolder dir;
  writeFile(dir.file("plain.jpg"), testsupport::tinyJPEG());
  writeFile(dir.file("image.png"), std::string("\x89PNG\r\n\x1a\n", 8) + std::string(100, '\0'));
  // Only the first 30 bytes of a valid EXIF JPEG are kept, so the header stops partway and the
  // read runs out of data.
  writeFile(dir.file("cut.jpg"), jpegWithExif({{"Exif.Image.Make", "Ascii", "Canon"}}).substr(0, 30));
  writeFile(dir.file("empty.jpg"), "");

  struct Case {
    std::string file;
    std::string message;
  } cases[] = {
      {"plain.jpg", "read JPEG EXIF: no EXIF segment"},
      {"image.png", "read JPEG EXIF: not a JPEG file"},
      {"cut.jpg", "read JPEG EXIF: unexpected end of JPEG data"},
      {"empty.jpg", "read JPEG EXIF: unexpected end of JPEG data"},
      {"missing.jpg", "open JPEG: open " + dir.file("missing.jpg") + ": no such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    auto m = ReadJPEGMetadata(Context::background(), dir.file(c.file));
    ASSERT_FALSE(m);
    EXPECT_EQ(m.error().message(), c.message);
  }
  // Opening a directory succeeds and only the read fails, hence "read ... is a directory" under
  // the "open JPEG" stage.
  auto notFile = ReadJPEGMetadata(Context::background(), dir.path());
  ASSERT_FALSE(notFile);
  EXPECT_EQ(notFile.error().message(), "open JPEG: read " + dir.path() + ": is a directory");
}

TEST(ExifReader, AnEndedContextStopsTheRead) {
  TempFolder dir;
  writeFile(dir.file("a.jpg"), jpegWithExif({{"Exif.Image.Make", "Ascii", "Canon"}}));
  // Cancelling before the call means the read must report ErrCanceled and return no metadata.
  auto [ctx, cancel] = Context::withCancel(Context::background());
  cancel();
  auto m = ReadJPEGMetadata(ctx, dir.file("a.jpg"));
  ASSERT_FALSE(m);
  EXPECT_TRUE(m.error().is(ErrCanceled));
}

}  // namespace
}  // namespace brivanto::jpeg
