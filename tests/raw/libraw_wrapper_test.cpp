// SPDX-License-Identifier: GPL-3.0-or-later
// The C layer in front of LibRaw: records, codes, messages, buffers and the
// cancel token.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <libraw/libraw.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/raw/libraw/brivanto_libraw.h"
#include "core/raw/libraw/libraw_detail.h"
#include "raw_test_util.h"

namespace brivanto::raw {
namespace {

using namespace rawtest;
namespace dng = testsupport::dng;

// Tests the C layer in front of LibRaw. brivanto_libraw_extract_preview and
// brivanto_libraw_render_preview fill a brivanto_raw_preview record that the caller then passes to
// brivanto_libraw_free_preview, and brivanto_libraw_read_metadata fills a brivanto_raw_metadata
// record. Each call returns 0 or a code and copies a message into a buffer whose size the caller
// gives. The fixture writes three generated DNG files once per suite into a shared TempFolder,
// with other camera extensions in their names. Records are filled with 0x5A before a call, so a
// failed call can be seen to zero the whole record. The detail helpers behind the wrapper are
// called directly where no file can reach their edge cases.
bool allZero(const void* p, std::size_t n) {
  const auto* b = static_cast<const unsigned char*>(p);
  for (std::size_t i = 0; i < n; ++i)
    if (b[i] != 0) return false;
  return true;
}

// Fills every byte with 0x5A, so a field the wrapper leaves unset stays nonzero and a later
// allZero check proves the call cleared the whole record, padding included.
template <typename T>
void scribble(T& record) {
  std::memset(&record, 0x5A, sizeof record);
}

class LibRawWrapper : public ::testing::Test {
 protected:
  // Runs once for the suite. The three files differ in preview kind: a 1620x1080 JPEG, a 160x120
  // bitmap, and none at all on a 640x480 sensor.
  static void SetUpTestSuite() {
    dir = new TempFolder();
    dng::Options jpeg;
    jpeg.preview = dng::Preview::JPEG;
    jpeg.previewWidth = 1620;
    jpeg.previewHeight = 1080;
    jpegDng = writeDng(*dir, "jpeg.nef", jpeg);

    dng::Options bitmap;
    bitmap.preview = dng::Preview::Bitmap;
    bitmap.previewWidth = 160;
    bitmap.previewHeight = 120;
    bitmapDng = writeDng(*dir, "bitmap.dng", bitmap);

    dng::Options none;
    none.preview = dng::Preview::None;
    none.width = 640;
    none.height = 480;
    noPreviewDng = writeDng(*dir, "none.cr2", none);
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }

  // Shared by every test of the suite; it is created in SetUpTestSuite and deleted in
  // TearDownTestSuite.
  static TempFolder* dir;
  static std::string jpegDng, bitmapDng, noPreviewDng;
  // Each test's own error buffer; its full 1024-byte size is passed as the buffer length.
  char err[1024];
};
TempFolder* LibRawWrapper::dir = nullptr;
std::string LibRawWrapper::jpegDng, LibRawWrapper::bitmapDng, LibRawWrapper::noPreviewDng;

TEST_F(LibRawWrapper, ExtractsJPEGPreviewWithItsSize) {
  brivanto_raw_preview p;
  scribble(p);
  ASSERT_EQ(brivanto_libraw_extract_preview(jpegDng.c_str(), &p, err, sizeof err), 0) << err;
  EXPECT_STREQ(err, "");
  // Format 1 is the JPEG code, as MapLibRawImageTypes shows for LIBRAW_IMAGE_JPEG.
  EXPECT_EQ(p.format, 1);
  EXPECT_EQ(p.width, 1620);
  EXPECT_EQ(p.height, 1080);
  ASSERT_NE(p.data, nullptr);
  ASSERT_GE(p.size, 4u);
  // 0xFF 0xD8 is the JPEG start-of-image marker, so the returned data begins at the JPEG itself
  // and not somewhere inside it.
  EXPECT_EQ(p.data[0], 0xFF);
  EXPECT_EQ(p.data[1], 0xD8);
  EXPECT_EQ(p.colors, 3);
  EXPECT_EQ(p.bits, 8);
  // owner is set on success and is cleared, with the rest of the record, by
  // brivanto_libraw_free_preview.
  EXPECT_NE(p.owner, nullptr);

  // The camera's own JPEG, from the start of scan on.
  dng::Options o;
  o.previewWidth = 1620;
  o.previewHeight = 1080;
  // Encodes the procedural picture fitted to 1620x1080 at the options' preview quality. Only the
  // bytes from the start of scan on are compared, so header segments ahead of the scan may differ.
  auto ours = dng::encodePictureJPEG(dng::fitPicture(dng::proceduralPicture(o.width, o.height), 1620, 1080),
                                     o.previewQuality);
  ASSERT_TRUE(ours.has_value());
  std::vector<std::uint8_t> got(p.data, p.data + p.size);
  EXPECT_EQ(fromStartOfScan(got), fromStartOfScan(*ours));
  brivanto_libraw_free_preview(&p);
}

TEST_F(LibRawWrapper, ExtractsBitmapPreviewWithChannelsAndBits) {
  brivanto_raw_preview p{};
  ASSERT_EQ(brivanto_libraw_extract_preview(bitmapDng.c_str(), &p, err, sizeof err), 0) << err;
  EXPECT_EQ(p.format, 2);
  EXPECT_EQ(p.width, 160);
  EXPECT_EQ(p.height, 120);
  EXPECT_EQ(p.colors, 3);
  EXPECT_EQ(p.bits, 8);
  // Packed 8-bit RGB with no row padding: 160 × 120 × 3 = 57600 bytes.
  ASSERT_EQ(p.size, 160u * 120u * 3u);
  dng::Options o;
  auto expected = dng::fitPicture(dng::proceduralPicture(o.width, o.height), 160, 120);
  // The bitmap must equal the fitted procedural picture byte for byte, in the same RGB order.
  EXPECT_TRUE(std::equal(p.data, p.data + p.size, expected.rgb.begin()));
  brivanto_libraw_free_preview(&p);
}

TEST_F(LibRawWrapper, FileWithoutPreviewFailsWithLibRawCode) {
  brivanto_raw_preview p;
  scribble(p);
  int rc = brivanto_libraw_extract_preview(noPreviewDng.c_str(), &p, err, sizeof err);
  EXPECT_EQ(rc, LIBRAW_NO_THUMBNAIL);
  EXPECT_STREQ(err, libraw_strerror(LIBRAW_NO_THUMBNAIL));
  // The scribbled record comes back all zero, so a failed extract leaves no pointer or size
  // behind.
  EXPECT_TRUE(allZero(&p, sizeof p));
}

TEST_F(LibRawWrapper, PreviewCutByTheEndOfTheFileHoldsOnlyTheFilesBytes) {
  dng::Options o;
  o.width = 640;
  o.height = 480;
  o.previewWidth = 640;
  o.previewHeight = 480;
  auto full = dng::make(o);
  ASSERT_TRUE(full.has_value());
  auto jpeg =
      dng::encodePictureJPEG(dng::fitPicture(dng::proceduralPicture(640, 480), 640, 480), o.previewQuality);
  ASSERT_TRUE(jpeg.has_value());
  // The preview must be longer than the 1000 bytes cut below, so that scan data remains after the
  // cut.
  ASSERT_GT(jpeg->size(), 3000u);
  // The RAW samples are 640 × 480 × 2 = 614400 bytes and lie right after the preview, so
  // subtracting them from the file size gives the offset where the preview ends.
  const std::size_t previewEnd = full->size() - 640u * 480u * 2u;  // the RAW data follows the preview

  // LibRaw accepts a preview that runs up to 16 KiB past the end of the file.
  const std::size_t cut = 1000;
  std::string path = dir->file("cut.nef");
  // The file now stops 1000 bytes short of the preview's end, so the last 1000 bytes of the JPEG
  // are absent from it.
  writeBytes(path, std::vector<std::uint8_t>(full->begin(),
                                             full->begin() + static_cast<std::ptrdiff_t>(previewEnd - cut)));
  brivanto_raw_preview p{};
  ASSERT_EQ(brivanto_libraw_extract_preview(path.c_str(), &p, err, sizeof err), 0) << err;
  std::vector<std::uint8_t> got(p.data, p.data + p.size);
  // The expected bytes are the JPEG less its last 1000 bytes. The wrapper returns only what the
  // file holds and adds nothing for the part past its end.
  std::vector<std::uint8_t> want(jpeg->begin(), jpeg->end() - static_cast<std::ptrdiff_t>(cut));
  EXPECT_EQ(fromStartOfScan(got), fromStartOfScan(want));
  // The width still comes through, even though the JPEG is cut short.
  EXPECT_EQ(p.width, 640);
  brivanto_libraw_free_preview(&p);

  // Farther than that LibRaw reports no preview.
  writeBytes(
      path, std::vector<std::uint8_t>(
                full->begin(), full->begin() + static_cast<std::ptrdiff_t>(previewEnd - jpeg->size() + 100)));
  // The file now ends 100 bytes into the preview, and the failed extract again zeroes the record.
  EXPECT_NE(brivanto_libraw_extract_preview(path.c_str(), &p, err, sizeof err), 0);
  EXPECT_TRUE(allZero(&p, sizeof p));
}

TEST_F(LibRawWrapper, MissingArgumentsFailBeforeLibRaw) {
  const std::string previewMsg = "RAW file path and output preview are required";
  const std::string metadataMsg = "RAW file path and output metadata are required";
  // A null path and an empty path are both refused with -10001 and a fixed text, and the record is
  // zeroed, before LibRaw is reached.
  for (const char* path : {static_cast<const char*>(nullptr), ""}) {
    SCOPED_TRACE(path == nullptr ? "null path" : "empty path");
    brivanto_raw_preview p;
    scribble(p);
    EXPECT_EQ(brivanto_libraw_extract_preview(path, &p, err, sizeof err), -10001);
    EXPECT_EQ(err, previewMsg);
    EXPECT_TRUE(allZero(&p, sizeof p));

    scribble(p);
    // render_preview shares the preview message; halfSize 1 and a null token make no difference to
    // this check.
    EXPECT_EQ(brivanto_libraw_render_preview(path, 1, nullptr, &p, err, sizeof err), -10001);
    EXPECT_EQ(err, previewMsg);
    EXPECT_TRUE(allZero(&p, sizeof p));

    brivanto_raw_metadata m;
    scribble(m);
    // read_metadata has its own message, and it zeroes the metadata record the same way.
    EXPECT_EQ(brivanto_libraw_read_metadata(path, &m, err, sizeof err), -10001);
    EXPECT_EQ(err, metadataMsg);
    EXPECT_TRUE(allZero(&m, sizeof m));
  }
  // A null output record with a real file.
  EXPECT_EQ(brivanto_libraw_extract_preview(jpegDng.c_str(), nullptr, err, sizeof err), -10001);
  EXPECT_EQ(err, previewMsg);
  EXPECT_EQ(brivanto_libraw_render_preview(jpegDng.c_str(), 1, nullptr, nullptr, err, sizeof err), -10001);
  EXPECT_EQ(brivanto_libraw_read_metadata(jpegDng.c_str(), nullptr, err, sizeof err), -10001);
  EXPECT_EQ(err, metadataMsg);
}

TEST_F(LibRawWrapper, FilesLibRawCannotOpenReportItsCodeAndText) {
  // 4096 bytes of 0x37 match no RAW format LibRaw reads, so the expected code is
  // LIBRAW_FILE_UNSUPPORTED.
  std::string garbage = dir->file("garbage.arw");
  writeBytes(garbage, std::vector<std::uint8_t>(4096, 0x37));
  // A FIFO would hold the call in open() until something writes to it.
  std::string fifo = dir->file("fifo.nef");
  // The FIFO is expected below as a read error, "not a regular file", under LIBRAW_IO_ERROR.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  struct Case {
    std::string path;
    int code;
    std::string text;
  } cases[] = {
      {dir->file("missing.nef"), LIBRAW_IO_ERROR, "open " + dir->file("missing.nef") + ": no such file or directory"},
      {fifo, LIBRAW_IO_ERROR, "read " + fifo + ": not a regular file"},
      {garbage, LIBRAW_FILE_UNSUPPORTED, libraw_strerror(LIBRAW_FILE_UNSUPPORTED)},
  };
  // Each case runs through all three entry points, which give the same code and text for a given
  // path. Only the preview records are checked for zeroing.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    brivanto_raw_preview p;
    scribble(p);
    EXPECT_EQ(brivanto_libraw_extract_preview(c.path.c_str(), &p, err, sizeof err), c.code);
    EXPECT_EQ(std::string(err), c.text);
    EXPECT_TRUE(allZero(&p, sizeof p));
    // Scribbled again, so the zeroing done by the render is seen apart from the zeroing done by
    // the extract.
    scribble(p);
    EXPECT_EQ(brivanto_libraw_render_preview(c.path.c_str(), 1, nullptr, &p, err, sizeof err), c.code);
    EXPECT_EQ(std::string(err), c.text);
    EXPECT_TRUE(allZero(&p, sizeof p));
    brivanto_raw_metadata m;
    scribble(m);
    EXPECT_EQ(brivanto_libraw_read_metadata(c.path.c_str(), &m, err, sizeof err), c.code);
    EXPECT_EQ(std::string(err), c.text);
  }
}

TEST_F(LibRawWrapper, ErrorBufferIsBoundedAndAlwaysTerminated) {
  // Ten bytes hold nine characters and the NUL; "RAW file " is the first nine characters of the
  // preview message.
  char small[10];
  std::memset(small, 'x', sizeof small);
  brivanto_raw_preview p{};
  EXPECT_EQ(brivanto_libraw_extract_preview("", &p, small, sizeof small), -10001);
  EXPECT_EQ(std::string(small), "RAW file ");  // the first 9 characters
  EXPECT_EQ(small[9], '\0');

  // No room at all: nothing is written.
  char untouched[4] = {'a', 'b', 'c', 'd'};
  // With size 0 the buffer is left as it was. A null buffer with a nonzero size is also accepted.
  EXPECT_EQ(brivanto_libraw_extract_preview("", &p, untouched, 0), -10001);
  EXPECT_EQ(std::string(untouched, 4), "abcd");
  EXPECT_EQ(brivanto_libraw_extract_preview("", &p, nullptr, 1024), -10001);

  // A success leaves the empty string.
  std::memset(err, 'x', sizeof err);
  ASSERT_EQ(brivanto_libraw_extract_preview(jpegDng.c_str(), &p, err, sizeof err), 0);
  EXPECT_STREQ(err, "");
  brivanto_libraw_free_preview(&p);

  char one[1] = {'x'};
  // A one-byte buffer has room only for the terminator, so none of the message is kept.
  detail::copyErrorText(one, 1, "message");
  EXPECT_EQ(one[0], '\0');
  // A null message is replaced by the fallback text.
  detail::copyErrorText(err, sizeof err, nullptr);
  EXPECT_STREQ(err, "unknown LibRaw error");
}

TEST_F(LibRawWrapper, FreeingTwiceOrNullIsHarmless) {
  brivanto_raw_preview p{};
  ASSERT_EQ(brivanto_libraw_extract_preview(jpegDng.c_str(), &p, err, sizeof err), 0);
  // Freeing zeroes the record. The second free therefore sees null fields, and a null record
  // pointer is accepted as well.
  brivanto_libraw_free_preview(&p);
  EXPECT_TRUE(allZero(&p, sizeof p));
  brivanto_libraw_free_preview(&p);
  EXPECT_TRUE(allZero(&p, sizeof p));
  brivanto_libraw_free_preview(nullptr);
}

TEST_F(LibRawWrapper, RendersBitmapOfTheSensorSize) {
  // The render develops the sensor data and ignores the embedded preview. The default fixture
  // sensor is 1600x1200, and halfSize 1 halves each side to 800x600.
  struct Case {
    int halfSize, width, height;
  } cases[] = {{0, 1600, 1200}, {1, 800, 600}};
  for (const auto& c : cases) {
    brivanto_raw_preview p{};
    ASSERT_EQ(brivanto_libraw_render_preview(jpegDng.c_str(), c.halfSize, nullptr, &p, err, sizeof err), 0)
        << err;
    EXPECT_EQ(p.format, 2);
    EXPECT_EQ(p.width, c.width);
    EXPECT_EQ(p.height, c.height);
    EXPECT_EQ(p.colors, 3);
    EXPECT_EQ(p.bits, 8);
    // Widened to 64 bits before multiplying; at full size this is 1600 × 1200 × 3 = 5760000 bytes.
    EXPECT_EQ(p.size, static_cast<std::uint64_t>(c.width) * c.height * 3);
    brivanto_libraw_free_preview(&p);
  }
}

TEST_F(LibRawWrapper, CancelAfterRenderAndNullTokensAreHarmless) {
  brivanto_libraw_cancel_token* token = brivanto_libraw_cancel_token_create();
  ASSERT_NE(token, nullptr);
  brivanto_raw_preview p{};
  // A token given to a render that completes does not affect the result. Cancelling it afterwards
  // must leave the returned pixels and size unchanged.
  ASSERT_EQ(brivanto_libraw_render_preview(jpegDng.c_str(), 1, token, &p, err, sizeof err), 0) << err;
  std::vector<std::uint8_t> before(p.data, p.data + p.size);
  brivanto_libraw_cancel_token_cancel(token);
  EXPECT_EQ(std::vector<std::uint8_t>(p.data, p.data + p.size), before);
  EXPECT_EQ(p.width, 800);
  brivanto_libraw_free_preview(&p);
  brivanto_libraw_cancel_token_free(token);

  // Cancelling or freeing a null token does nothing.
  brivanto_libraw_cancel_token_cancel(nullptr);
  brivanto_libraw_cancel_token_free(nullptr);
}

// One table of cancel points: before the render starts, and from another
// thread while LibRaw identifies the file, unpacks it and develops it (the
// development is held at that stage until the cancel has been made).
TEST_F(LibRawWrapper, CancelStopsTheRenderAtEveryPoint) {
  dng::Options big;
  big.width = 3000;
  big.height = 2000;
  big.preview = dng::Preview::None;
  const std::string path = writeDng(*dir, "big.dng", big);
  struct Point {
    const char* name;
    std::optional<LibRaw_progress> stage;  // none: cancelled before the render
  };
  const Point points[] = {
      {"before the render", std::nullopt},
      {"while identifying the file", LIBRAW_PROGRESS_IDENTIFY},
      {"while unpacking", LIBRAW_PROGRESS_LOAD_RAW},
      {"inside dcraw_process", LIBRAW_PROGRESS_INTERPOLATE},
  };
  {
    // A first render with no cancel, watched by a StageRecorder, checks that LibRaw reports every
    // stage in the table. A stage that never comes then fails here, with its name, instead of in
    // the cancel loop below.
    StageRecorder stages;
    brivanto_raw_preview whole{};
    ASSERT_EQ(brivanto_libraw_render_preview(path.c_str(), 0, nullptr, &whole, err, sizeof err), 0) << err;
    brivanto_libraw_free_preview(&whole);
    for (const Point& point : points) {
      if (point.stage) {
        ASSERT_TRUE(stages.saw(*point.stage)) << "LibRaw never reports the stage " << point.name;
      }
    }
  }

  for (const Point& point : points) {
    SCOPED_TRACE(point.name);
    brivanto_libraw_cancel_token* token = brivanto_libraw_cancel_token_create();
    ASSERT_NE(token, nullptr);
    brivanto_raw_preview p;
    scribble(p);
    // Starts at 1, which no expected code equals, so a render that never assigned rc fails the
    // check.
    int rc = 1;
    if (!point.stage) {
      brivanto_libraw_cancel_token_cancel(token);
      brivanto_libraw_cancel_token_cancel(token);  // any number of times
      rc = brivanto_libraw_render_preview(path.c_str(), 0, token, &p, err, sizeof err);
    } else {
      // The gate holds the render thread once LibRaw reports this stage. The cancel is made while
      // the render is held, so the progress callback finds the token cancelled when the render
      // goes on.
      StageGate gate(*point.stage);
      std::thread render(
          [&] { rc = brivanto_libraw_render_preview(path.c_str(), 0, token, &p, err, sizeof err); });
      // Read before cancelling, so a render that never reached the stage is reported and not
      // hidden by the cancel.
      const bool reached = gate.waitReached();
      brivanto_libraw_cancel_token_cancel(token);
      gate.release();
      render.join();
      EXPECT_TRUE(reached);
    }
    EXPECT_EQ(rc, LIBRAW_CANCELLED_BY_CALLBACK);
    EXPECT_STREQ(err, libraw_strerror(LIBRAW_CANCELLED_BY_CALLBACK));
    // A cancelled render returns LibRaw's cancel code and text and zeroes the scribbled record, so
    // freeing it next does nothing.
    EXPECT_TRUE(allZero(&p, sizeof p));
    brivanto_libraw_free_preview(&p);
    brivanto_libraw_cancel_token_free(token);
  }
}

TEST(LibRawProgressCallback, AbortsOnlyForACancelledToken) {
  // LibRaw's progress callback goes on when it returns 0 and aborts when it returns nonzero. A
  // null token and an uncancelled token both give 0, whatever the stage and counters.
  EXPECT_EQ(detail::cancelProgressCallback(nullptr, LIBRAW_PROGRESS_OPEN, 0, 1), 0);
  brivanto_libraw_cancel_token* token = brivanto_libraw_cancel_token_create();
  EXPECT_EQ(detail::cancelProgressCallback(token, LIBRAW_PROGRESS_OPEN, 0, 1), 0);
  brivanto_libraw_cancel_token_cancel(token);
  EXPECT_EQ(detail::cancelProgressCallback(token, LIBRAW_PROGRESS_INTERPOLATE, 0, 1), 1);
  brivanto_libraw_cancel_token_free(token);
}

TEST(JPEGFrameHeader, GivesThePixelSizeOrNothing) {
  // 33x17 has unequal, odd sides, so a width and height read in the wrong order, or rounded, would
  // show.
  auto jpeg = dng::encodePictureJPEG(dng::proceduralPicture(33, 17), 80);
  ASSERT_TRUE(jpeg.has_value());
  detail::JPEGFrame f;
  ASSERT_TRUE(detail::readJPEGFrame(jpeg->data(), jpeg->size(), &f));
  EXPECT_EQ(f.width, 33);
  EXPECT_EQ(f.height, 17);
  EXPECT_EQ(f.components, 3);
  EXPECT_EQ(f.precision, 8);

  const std::vector<std::uint8_t> bad[] = {
      std::vector<std::uint8_t>(jpeg->begin(), jpeg->begin() + 10),  // cut inside the headers
      {0x89, 'P', 'N', 'G', 0, 0, 0, 0},                             // not a JPEG
      {0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x08, 1, 2, 3, 4, 5, 6},        // scan before any frame header
      {0xFF, 0xD8, 0xFF, 0xE1, 0xFF, 0xFF, 0, 0},                    // segment longer than the data
      {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x04, 0, 0},                    // frame header too short
  };
  for (const auto& b : bad) {
    detail::JPEGFrame none;
    EXPECT_FALSE(detail::readJPEGFrame(b.data(), b.size(), &none));
  }
  // A null buffer is refused whatever length is given.
  EXPECT_FALSE(detail::readJPEGFrame(nullptr, 100, &f));
}

TEST(LibRawFormatCodes, MapLibRawImageTypes) {
  EXPECT_EQ(detail::previewFormatFromLibRaw(LIBRAW_IMAGE_JPEG), 1);
  EXPECT_EQ(detail::previewFormatFromLibRaw(LIBRAW_IMAGE_BITMAP), 2);
  // Any image type other than JPEG and bitmap maps to 0.
  EXPECT_EQ(detail::previewFormatFromLibRaw(0), 0);
  EXPECT_EQ(detail::previewFormatFromLibRaw(7), 0);
}

TEST_F(LibRawWrapper, ReadsMetadataFromTheFile) {
  dng::Options o;
  // Orientation 6 and ISO 1600 come through as written. The other values checked are the fixture's
  // defaults: a 1600x1200 sensor, a 35mm F2.8 lens and 1/250 s.
  o.orientation = 6;
  o.iso = 1600;
  std::string path = writeDng(*dir, "meta.orf", o);
  brivanto_raw_metadata m;
  scribble(m);
  ASSERT_EQ(brivanto_libraw_read_metadata(path.c_str(), &m, err, sizeof err), 0) << err;
  EXPECT_EQ(m.width, 1600);
  EXPECT_EQ(m.height, 1200);
  EXPECT_STREQ(m.camera_make, "Brivanto");
  EXPECT_STREQ(m.camera_model, "Fixture One");
  EXPECT_STREQ(m.lens_make, "Brivanto Optics");
  EXPECT_STREQ(m.lens_model, "35mm F2.8 Test");
  EXPECT_FLOAT_EQ(m.iso, 1600);
  EXPECT_FLOAT_EQ(m.shutter, 1.0f / 250);
  EXPECT_FLOAT_EQ(m.aperture, 2.8f);
  EXPECT_FLOAT_EQ(m.focal_length, 35);
  EXPECT_EQ(m.orientation, 6);
  // The capture time equals the first value of fixtureCaptureTime, in Unix seconds.
  EXPECT_EQ(m.captured_at_unix, static_cast<std::int64_t>(fixtureCaptureTime().first));
}

TEST_F(LibRawWrapper, CaptureTimesBeforeTheEpochOrMissingAreZero) {
  struct Case {
    const char* date;
  } cases[] = {{"1960:01:01 00:00:00"}, {""}};
  // A date before 1970 and an absent date both give 0, the record's value for no capture time.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.date);
    dng::Options o;
    o.dateTimeOriginal = c.date;
    o.preview = dng::Preview::None;
    std::string path = writeDng(*dir, "dated.dng", o);
    brivanto_raw_metadata m;
    scribble(m);
    ASSERT_EQ(brivanto_libraw_read_metadata(path.c_str(), &m, err, sizeof err), 0) << err;
    EXPECT_EQ(m.captured_at_unix, 0);
  }
}

TEST_F(LibRawWrapper, LongLensNamesArriveTerminated) {
  dng::Options o;
  // 300 characters are more than any text field of the record holds, so each copy must be
  // truncated.
  o.lensMake = std::string(300, 'M');
  o.lensModel = std::string(300, 'L');
  o.make = std::string(100, 'K');
  std::string path = writeDng(*dir, "long.dng", o);
  brivanto_raw_metadata m;
  scribble(m);
  ASSERT_EQ(brivanto_libraw_read_metadata(path.c_str(), &m, err, sizeof err), 0) << err;
  for (auto [field, cap] : {std::pair<const char*, std::size_t>{m.camera_make, sizeof m.camera_make},
                            {m.camera_model, sizeof m.camera_model},
                            {m.lens_make, sizeof m.lens_make},
                            {m.lens_model, sizeof m.lens_model}}) {
    // Each field must have a NUL inside its own size.
    EXPECT_LT(strnlen(field, cap), cap);
  }
  // The truncated lens model holds only 'L' characters, with nothing from the neighbouring fields.
  EXPECT_EQ(std::string(m.lens_model).find_first_not_of('L'), std::string::npos);
}

// LibRaw's own fields can be full with no NUL in them; the copy must stop at
// the field's end and still terminate ours.
TEST(LibRawMetadataMapping, FullSourceFieldsAndTimestamps) {
  // make_unique value-initializes the struct to zero. The text fields are then filled to their
  // last byte, with no NUL.
  auto data = std::make_unique<libraw_data_t>();
  std::memset(data->idata.make, 'A', sizeof data->idata.make);
  std::memset(data->idata.model, 'B', sizeof data->idata.model);
  std::memset(data->lens.LensMake, 'C', sizeof data->lens.LensMake);
  std::memset(data->lens.Lens, 'D', sizeof data->lens.Lens);
  data->sizes.width = 6000;
  data->sizes.height = 4000;
  data->sizes.flip = 5;
  data->other.iso_speed = 100;
  data->other.shutter = 0.5f;
  data->other.aperture = 8;
  data->other.focal_len = 50;

  struct Case {
    std::time_t timestamp;
    std::int64_t expected;
  } cases[] = {{-1, 0}, {0, 0}, {1, 1}, {1714572202, 1714572202}};
  for (const auto& c : cases) {
    data->other.timestamp = c.timestamp;
    brivanto_raw_metadata m;
    scribble(m);
    detail::fillMetadata(*data, &m);
    EXPECT_EQ(m.captured_at_unix, c.expected) << c.timestamp;
    // LibRaw's make and model fields are 64 bytes and all of them are kept, so the record's fields
    // hold 64 characters plus a NUL.
    EXPECT_EQ(std::string(m.camera_make), std::string(64, 'A'));
    EXPECT_EQ(std::string(m.camera_model), std::string(64, 'B'));
    EXPECT_EQ(std::string(m.lens_make), std::string(127, 'C'));  // 128 in LibRaw, 127 + NUL here
    // The lens model keeps all 128 characters, so the record's lens_model field holds at least 129
    // bytes.
    EXPECT_EQ(std::string(m.lens_model), std::string(128, 'D'));
    EXPECT_EQ(m.lens_make[127], '\0');
    EXPECT_EQ(m.width, 6000);
    EXPECT_EQ(m.height, 4000);
    // LibRaw's flip is copied as the orientation.
    EXPECT_EQ(m.orientation, 5);
    EXPECT_EQ(m.iso, 100);
    EXPECT_EQ(m.shutter, 0.5f);
    EXPECT_EQ(m.aperture, 8);
    EXPECT_EQ(m.focal_length, 50);
  }

  char dst[4];
  // A null source gives an empty string.
  detail::copyFixedText(dst, sizeof dst, nullptr, 10);
  EXPECT_STREQ(dst, "");
  // Copying stops at the embedded NUL, even though the length given is 5.
  detail::copyFixedText(dst, sizeof dst, "ab\0cd", 5);
  EXPECT_STREQ(dst, "ab");
}

}  // namespace
}  // namespace brivanto::raw
