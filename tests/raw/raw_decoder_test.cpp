// SPDX-License-Identifier: GPL-3.0-or-later
// RawDecoder: embedded previews, metadata, context checks and error texts.
#include <gtest/gtest.h>
#include <libraw/libraw.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <string>

#include "core/raw/libraw/raw_decoder.h"
#include "raw_test_util.h"
#include "support/context.h"
#include "support/quote.h"

namespace brivanto::raw {
namespace {

using namespace rawtest;
namespace dng = testsupport::dng;

// Tests RawDecoder, the C++ layer over the LibRaw wrapper. Its ExtractPreview, RenderPreview and
// ReadMetadata take a Context and a path and return either a value or an Error. Each method checks
// the context first and refuses empty paths and paths that hold a NUL byte before LibRaw opens
// anything. Failures come back as messages that quote the path and add LibRaw's text, and for
// previews its code. The free functions mimeForPreview, finiteFloat64 and metadataFromLibRaw,
// which turn wrapper records into MIME types and PhotoMetadata, are tested on their own. Each test
// gets a fresh TempFolder, decoder and background Context.
class RawDecoderTest : public ::testing::Test {
 protected:
  TempFolder dir;
  RawDecoder decoder;
  Context bg;
};

TEST_F(RawDecoderTest, ExtractPreviewReturnsTheCameraJPEG) {
  struct Case {
    int width, height;
  } cases[] = {{1620, 1080}, {160, 120}};
  // Both a large and a small JPEG preview come back as the camera's bytes, with MIME type, source
  // and size all in agreement.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    dng::Options o;
    o.previewWidth = c.width;
    o.previewHeight = c.height;
    std::string path = writeDng(dir, "frame.rw2", o);
    auto p = decoder.ExtractPreview(bg, path);
    ASSERT_TRUE(p.has_value()) << p.error().message();
    EXPECT_EQ(p->MIME, "image/jpeg");
    EXPECT_EQ(p->Source, "embedded");
    EXPECT_EQ(p->Width, c.width);
    EXPECT_EQ(p->Height, c.height);
    ASSERT_GE(p->Data.size(), 2u);
    EXPECT_EQ(p->Data[0], 0xFF);
    EXPECT_EQ(p->Data[1], 0xD8);
    // Decoding the returned bytes checks the reported width and height against the JPEG's own.
    Decoded d = decodeJPEG(p->Data);
    EXPECT_EQ(d.width, c.width);
    EXPECT_EQ(d.height, c.height);
  }
}

TEST_F(RawDecoderTest, ExtractPreviewRefusesBitmapPreviews) {
  dng::Options o;
  o.preview = dng::Preview::Bitmap;
  std::string path = writeDng(dir, "bitmap.dng", o);
  auto p = decoder.ExtractPreview(bg, path);
  ASSERT_FALSE(p.has_value());
  // The outer message puts the quoted path in front of the mimeForPreview text, which is also kept
  // as the cause.
  EXPECT_EQ(p.error().message(),
            "extract embedded RAW preview from " + quote(path) +
                ": embedded preview is a 8-bit bitmap with 3 channels; JPEG/PNG encoding is not implemented");
  ASSERT_NE(p.error().cause(), nullptr);
  EXPECT_EQ(p.error().cause()->message(),
            "embedded preview is a 8-bit bitmap with 3 channels; JPEG/PNG encoding is not implemented");
}

TEST_F(RawDecoderTest, ExtractPreviewReportsLibRawFailures) {
  dng::Options o;
  o.preview = dng::Preview::None;
  std::string none = writeDng(dir, "none.dng", o);
  // A double quote in the name shows as \" inside the quoted path.
  std::string missing = dir.file("say \"cheese\".nef");
  struct Case {
    std::string path;
    int code;
    std::string text;
  } cases[] = {{none, LIBRAW_NO_THUMBNAIL, libraw_strerror(LIBRAW_NO_THUMBNAIL)},
               {missing, LIBRAW_IO_ERROR, "open " + missing + ": no such file or directory"}};
  for (const auto& c : cases) {
    auto p = decoder.ExtractPreview(bg, c.path);
    ASSERT_FALSE(p.has_value());
    // LibRaw failures carry its text followed by the numeric code in parentheses, for example
    // LIBRAW_NO_THUMBNAIL for a file with no preview.
    EXPECT_EQ(p.error().message(), "extract embedded RAW preview from " + quote(c.path) + ": " + c.text +
                                       " (code " + std::to_string(c.code) + ")");
  }
  auto p = decoder.ExtractPreview(bg, missing);
  // quote escapes the embedded double quotes, so the message holds say \"cheese\".nef followed by
  // the closing quote.
  EXPECT_NE(p.error().message().find("say \\\"cheese\\\".nef\""), std::string::npos) << p.error().message();
}

TEST_F(RawDecoderTest, EmptyPathsFailWithTheirOwnTexts) {
  EXPECT_EQ(decoder.ExtractPreview(bg, "").error().message(), "raw path is empty");
  EXPECT_EQ(decoder.RenderPreview(bg, "", 2048).error().message(), "raw path is empty");
  // ReadMetadata uses its own wording for an empty path.
  EXPECT_EQ(decoder.ReadMetadata(bg, "").error().message(), "raw: empty file path");
}

TEST_F(RawDecoderTest, EndedContextIsReturnedWithoutOpeningTheFile) {
  // The file does not exist: any attempt to open it would report LibRaw's error.
  std::string path = dir.file("absent.arw");
  auto [ctx, cancel] = Context::withCancel(bg);
  cancel();
  // Copied before the calls, so each result can be compared with the very error the context holds.
  const Error want = *ctx.err();
  auto e1 = decoder.ExtractPreview(ctx, path);
  auto e2 = decoder.RenderPreview(ctx, path, 2048);
  auto e3 = decoder.ReadMetadata(ctx, path);
  ASSERT_FALSE(e1.has_value());
  ASSERT_FALSE(e2.has_value());
  ASSERT_FALSE(e3.has_value());
  EXPECT_TRUE(e1.error() == want);
  EXPECT_TRUE(e2.error() == want);
  EXPECT_TRUE(e3.error() == want);
  // The ended context's error is ErrCanceled, which callers can test for with is().
  EXPECT_TRUE(e1.error().is(ErrCanceled));
  // Also ahead of the empty-path check.
  EXPECT_TRUE(decoder.ExtractPreview(ctx, "").error() == want);
}

TEST_F(RawDecoderTest, PathsWithNulBytesNeverReachLibRaw) {
  // Cut at the NUL this would name a real file; it must not be opened.
  std::string real = writeDng(dir, "real.dng", dng::Options{});
  // The path goes on past the NUL with ".txt", so it is 5 bytes longer than the real file's name.
  std::string withNul = real + std::string("\0.txt", 5);
  auto p = decoder.ExtractPreview(bg, withNul);
  ASSERT_FALSE(p.has_value());
  // Refused with its own text, so the path is not cut short at the NUL and real.dng is not opened.
  EXPECT_EQ(p.error().message(),
            "extract embedded RAW preview from " + quote(withNul) + ": path contains a NUL byte");
  EXPECT_FALSE(decoder.RenderPreview(bg, withNul, 100).has_value());
  EXPECT_FALSE(decoder.ReadMetadata(bg, withNul).has_value());
}

TEST_F(RawDecoderTest, ReadMetadataReturnsCameraLensExposureAndTime) {
  dng::Options o;
  o.width = 2400;
  o.height = 1600;
  o.iso = 800;
  o.exposureTime = 1.0 / 60;
  o.fNumber = 5.6;
  o.focalLength = 85;
  // An empty lens maker comes back empty, while the default lens model is still read.
  o.lensMake = "";  // unknown lens maker
  std::string path = writeDng(dir, "meta.nef", o);
  auto md = decoder.ReadMetadata(bg, path);
  ASSERT_TRUE(md.has_value()) << md.error().message();
  EXPECT_EQ(md->Width, 2400);
  EXPECT_EQ(md->Height, 1600);
  EXPECT_EQ(md->CameraMake, "Brivanto");
  EXPECT_EQ(md->CameraModel, "Fixture One");
  EXPECT_EQ(md->LensMake, "");
  EXPECT_EQ(md->LensModel, "35mm F2.8 Test");
  EXPECT_EQ(md->ISO, 800.0);
  // The wrapper record holds floats, so the decoder's double is 1/60 rounded to float and then
  // widened.
  EXPECT_EQ(md->Shutter, static_cast<double>(1.0f / 60));
  EXPECT_EQ(md->Aperture, static_cast<double>(5.6f));
  EXPECT_EQ(md->FocalLength, 85.0);
  EXPECT_EQ(md->ExposureBias, 0.0);
  // Default options give orientation 0 and no exposure bias.
  EXPECT_EQ(md->Orientation, 0);
  const auto [t, offset] = fixtureCaptureTime();
  ASSERT_TRUE(md->CapturedAt.has_value());
  // The instant and the UTC offset both match the fixture's capture time, in seconds.
  EXPECT_EQ(md->CapturedAt->instant.time_since_epoch().count(), t);
  EXPECT_EQ(md->CapturedAt->utcOffset.count(), offset);
}

TEST_F(RawDecoderTest, ReadMetadataReportsLibRawFailures) {
  std::string path = dir.file("text.cr2");
  writeBytes(path, std::vector<std::uint8_t>(1000, 'a'));
  auto md = decoder.ReadMetadata(bg, path);
  ASSERT_FALSE(md.has_value());
  EXPECT_EQ(md.error().message(),
            "raw: read metadata from " + quote(path) + ": " + libraw_strerror(LIBRAW_FILE_UNSUPPORTED));
}

TEST(MimeForPreview, OnlyJPEGIsPassedOn) {
  // Only format 1 gives a MIME type.
  EXPECT_EQ(mimeForPreview(1, 3, 8).value(), "image/jpeg");
  struct Case {
    int format, channels, bits;
    const char* text;
  } refused[] = {
      {2, 3, 8, "embedded preview is a 8-bit bitmap with 3 channels; JPEG/PNG encoding is not implemented"},
      {2, 1, 16, "embedded preview is a 16-bit bitmap with 1 channels; JPEG/PNG encoding is not implemented"},
      {0, 3, 8, "unsupported embedded preview format 0 (8-bit, 3 channels)"},
      {7, 4, 12, "unsupported embedded preview format 7 (12-bit, 4 channels)"},
  };
  // Bitmaps and unknown formats are refused with texts that carry the bits and the channels.
  // Format 2 is named a bitmap even at 16 bits and 1 channel.
  for (const auto& c : refused) {
    auto m = mimeForPreview(c.format, c.channels, c.bits);
    ASSERT_FALSE(m.has_value());
    EXPECT_EQ(m.error().message(), c.text);
  }
}

TEST(FiniteFloat64, NonFiniteValuesBecomeZero) {
  const double inf = std::numeric_limits<double>::infinity();
  const double cases[][2] = {
      {std::nan(""), 0},
      {inf, 0},
      {-inf, 0},
      {0, 0},
      {-2.5, -2.5},
      {1e308, 1e308},
      {std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::denorm_min()}};
  // NaN and both infinities become 0; every finite value, from a denormal to 1e308 and the
  // negatives, is kept exactly.
  for (const auto& c : cases) EXPECT_EQ(finiteFloat64(c[0]), c[1]) << c[0];
}

TEST(MetadataFromLibRaw, WidensFloatsDropsNonFiniteAndMapsTime) {
  brivanto_raw_metadata m{};
  m.width = 6000;
  m.height = 4000;
  m.orientation = 6;
  std::snprintf(m.camera_make, sizeof m.camera_make, "NIKON CORPORATION");
  std::snprintf(m.lens_model, sizeof m.lens_model, "24-70mm f/2.8");
  // NaN and the infinities sit in float fields and must come out as 0 after widening.
  m.iso = std::numeric_limits<float>::quiet_NaN();
  m.shutter = std::numeric_limits<float>::infinity();
  m.aperture = -std::numeric_limits<float>::infinity();
  m.focal_length = 24.5f;
  m.captured_at_unix = 1714572202;
  image::PhotoMetadata md = metadataFromLibRaw(m);
  EXPECT_EQ(md.Width, 6000);
  EXPECT_EQ(md.Height, 4000);
  EXPECT_EQ(md.Orientation, 6);
  EXPECT_EQ(md.CameraMake, "NIKON CORPORATION");
  // An empty field gives an empty string.
  EXPECT_EQ(md.CameraModel, "");
  EXPECT_EQ(md.LensModel, "24-70mm f/2.8");
  EXPECT_EQ(md.ISO, 0.0);
  EXPECT_EQ(md.Shutter, 0.0);
  EXPECT_EQ(md.Aperture, 0.0);
  EXPECT_EQ(md.FocalLength, 24.5);
  EXPECT_EQ(md.ExposureBias, 0.0);
  ASSERT_TRUE(md.CapturedAt.has_value());
  EXPECT_EQ(md.CapturedAt->instant.time_since_epoch().count(), 1714572202);
  std::time_t t = 1714572202;
  std::tm local{};
  localtime_r(&t, &local);
  // The UTC offset is the local zone's offset at that instant, as localtime_r reports it in
  // tm_gmtoff.
  EXPECT_EQ(md.CapturedAt->utcOffset.count(), local.tm_gmtoff);

  // Text fields without any NUL stop at their end.
  std::memset(m.camera_model, 'Z', sizeof m.camera_model);
  // camera_model is 128 bytes; filled with no NUL, it gives all 128 characters.
  EXPECT_EQ(metadataFromLibRaw(m).CameraModel, std::string(128, 'Z'));

  // Zero and negative times leave CapturedAt empty, and 1 is kept.
  for (std::int64_t ts : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{-86400}}) {
    m.captured_at_unix = ts;
    EXPECT_FALSE(metadataFromLibRaw(m).CapturedAt.has_value()) << ts;
  }
  m.captured_at_unix = 1;
  EXPECT_EQ(metadataFromLibRaw(m).CapturedAt->instant.time_since_epoch().count(), 1);
}

}  // namespace
}  // namespace brivanto::raw
