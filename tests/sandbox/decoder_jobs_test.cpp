// SPDX-License-Identifier: GPL-3.0-or-later
// The program's own helper, brivanto-decoder, doing the real jobs: each
// answer is byte for byte what the same job makes in process, and a file
// that crashes its decoder costs that one job.
#include "core/thumbs/decode_jobs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <turbojpeg.h>

#include <filesystem>
#include <limits>
#include <string>

#include "core/raw/libraw/raw_decoder.h"
#include "core/thumbs/formats/decode.h"
#include "support/fs.h"
#include "testsupport/dng_writer.h"
#include "testsupport/samples.h"
#include "testsupport/temp_folder.h"

namespace brivanto::thumbs {
namespace {

using sandbox::Format;
using sandbox::Job;
using sandbox::JobRequest;

// Root of the source tree as the build defines it; the PNG case builds its path to a fuzz seed
// from it.
const std::string kSource = BRIVANTO_SOURCE_DIR;

// Joins `rest` onto the samples folder and gives it back as a string, the form both the request's
// name and the path arguments take.
std::string sample(const std::string& rest) {
  return (testsupport::samplesDir() / rest).string();
}

// Width and height of a JPEG; {0, 0} when it does not parse.
std::pair<int, int> jpegSize(const std::vector<std::uint8_t>& jpeg) {
  // The handle is destroyed after the header read whether or not it parsed. The subsampling and
  // colour space outputs are required by the call but not used.
  tjhandle h = tjInitDecompress();
  int w = 0, hgt = 0, sub = 0, cs = 0;
  // A nonzero return means the header did not parse. Both sides are reset so callers get {0, 0},
  // which fails the greater-than-zero checks.
  if (tjDecompressHeader3(h, jpeg.data(), jpeg.size(), &w, &hgt, &sub, &cs) != 0) w = hgt = 0;
  tjDestroy(h);
  return {w, hgt};
}

// SetUp sends every decodeUntrusted call in a test to this fixture's pool. TearDown clears that
// before the pool member is destroyed with the fixture.
class DecoderJobsTest : public ::testing::Test {
 protected:
  void SetUp() override { runDecodesIn(&pool); }
  void TearDown() override { runDecodesIn(nullptr); }

  // Runs the real decoder binary the build names, so each case below crosses the process boundary.
  sandbox::DecoderPool pool{BRIVANTO_DECODER, 2};
  // Holds the DNGs and broken files each test writes.
  testsupport::TempFolder dir;
};

TEST_F(DecoderJobsTest, AHelperAnswersEachJobAsTheProgramWouldHaveMadeIt) {
  const std::string dng = dir.file("frame.dng");
  // A 640 by 480 embedded preview is what the EmbeddedPreview case expects as its JPEG width.
  testsupport::dng::Options options;
  options.previewWidth = 640;
  options.previewHeight = 480;
  ASSERT_TRUE(testsupport::dng::write(dng, options));
  const std::string png = kSource + "/fuzz/seeds/png_decode_fuzz/rgb8.png";
  const std::string tiff = sample("exif-samples/tiff/Tless0.tiff");
  const std::string heic = sample("exif-samples/heic/IMG_5195.HEIC");

  struct Case {
    std::string path;
    JobRequest request;
    int width;  // of the JPEG made; 0: whatever the picture gives, -1: no bytes, -2: a record
  };
  // Thumbnails are expected 256 wide from every format. ViewerImage on TIFF and HEIF may be any
  // size up to the 2048 side. FrameFacts and SensorSize carry only fields and no bytes. Metadata,
  // SensorHistogram and PreviewRange return their record in `bytes`.
  const std::vector<Case> cases = {
      {png, {Job::Thumbnail, Format::PNG, 0, png}, 256},
      {tiff, {Job::Thumbnail, Format::TIFF, 0, tiff}, 256},
      {heic, {Job::Thumbnail, Format::HEIF, 0, heic}, 256},
      {dng, {Job::Thumbnail, Format::RAW, 0, dng}, 256},
      {tiff, {Job::ViewerImage, Format::TIFF, 2048, tiff}, 0},
      {heic, {Job::ViewerImage, Format::HEIF, 2048, heic}, 0},
      {dng, {Job::ViewerImage, Format::RAW, 2048, dng}, 800},
      {dng, {Job::EmbeddedPreview, Format::RAW, 0, dng}, 640},
      {dng, {Job::FrameFacts, Format::RAW, 0, dng}, -1},
      {dng, {Job::SensorSize, Format::RAW, 0, dng}, -1},
      {dng, {Job::Metadata, Format::RAW, 0, dng}, -2},
      {heic, {Job::Metadata, Format::HEIF, 0, heic}, -2},
      {dng, {Job::SensorHistogram, Format::RAW, 0, dng}, -2},
      {dng, {Job::PreviewRange, Format::RAW, 0, dng}, -2},
  };
  for (const auto& c : cases) {
    // The job is printed as its enum's integer so a failing case can be told apart.
    SCOPED_TRACE(c.path + " job " + std::to_string(static_cast<int>(c.request.job)));
    // The same request runs twice: once through a helper by path, and once in process on a
    // descriptor from the regular-file open. All five answer fields must match.
    auto helped = decodeUntrusted(Context::background(), c.request, c.path);
    ASSERT_TRUE(helped) << helped.error().message();
    auto file = fs::openRegularFile(c.path);
    ASSERT_TRUE(file);
    auto here = runDecodeJob(Context::background(), c.request, file->get());
    ASSERT_TRUE(here) << here.error().message();

    // Compared with == so a mismatch reports a boolean instead of printing both byte vectors.
    EXPECT_TRUE(helped->bytes == here->bytes);
    EXPECT_EQ(helped->width, here->width);
    EXPECT_EQ(helped->height, here->height);
    EXPECT_EQ(helped->score, here->score);
    EXPECT_EQ(helped->capturedMs, here->capturedMs);
    // Dispatch on the width code: -2 needs a non-empty record, -1 needs no bytes, and 0 or more
    // needs a parseable JPEG.
    if (c.width == -2) {
      EXPECT_FALSE(helped->bytes.empty());
    } else if (c.width < 0) {
      EXPECT_TRUE(helped->bytes.empty());
    } else {
      // An unparseable JPEG gives {0, 0} and fails both checks. A width of 0 accepts any positive
      // size.
      const auto [w, h] = jpegSize(helped->bytes);
      EXPECT_GT(w, 0);
      EXPECT_GT(h, 0);
      if (c.width > 0) {
        EXPECT_EQ(w, c.width);
      }
    }
  }
  // What the RAW jobs carry besides the JPEG.
  auto facts = decodeUntrusted(Context::background(), {Job::FrameFacts, Format::RAW, 0, dng}, dng);
  // FrameFacts sends no bytes, so its result lives only in the optional score and capture time.
  ASSERT_TRUE(facts);
  EXPECT_TRUE(facts->score.has_value());
  EXPECT_TRUE(facts->capturedMs.has_value());
  auto sensor = decodeUntrusted(Context::background(), {Job::SensorSize, Format::RAW, 0, dng}, dng);
  ASSERT_TRUE(sensor);
  // The sensor size must equal the writer's default frame size, because these options leave width
  // and height unset.
  EXPECT_EQ(sensor->width, options.width);
  EXPECT_EQ(sensor->height, options.height);
}

TEST_F(DecoderJobsTest, TheParsesThatAreNotPicturesReadInAHelperAsInProcess) {
  const std::string dng = dir.file("frame.dng");
  testsupport::dng::Options options;
  ASSERT_TRUE(testsupport::dng::write(dng, options));
  const std::string heic = sample("exif-samples/heic/IMG_5195.HEIC");
  const Context& ctx = Context::background();

  // Metadata parsed in a helper must compare equal as a whole to ReadMetadata run in process on
  // the same file.
  auto meta = rawMetadataUntrusted(ctx, dng);
  ASSERT_TRUE(meta) << meta.error().message();
  auto metaHere = raw::RawDecoder().ReadMetadata(ctx, dng);
  ASSERT_TRUE(metaHere);
  EXPECT_EQ(*meta, *metaHere);
  EXPECT_EQ(meta->Width, options.width);
  EXPECT_TRUE(meta->CapturedAt.has_value());

  // The HEIF EXIF bytes must be non-empty and identical, so the comparison is not between two
  // empty results.
  auto exif = heifExifUntrusted(ctx, heic);
  ASSERT_TRUE(exif) << exif.error().message();
  auto exifHere = formats::readHEIFExif(heic);
  ASSERT_TRUE(exifHere);
  EXPECT_FALSE(exif->empty());
  EXPECT_TRUE(*exif == *exifHere);

  auto file = fs::openRegularFile(dng);
  ASSERT_TRUE(file);
  // Both histogram reads take the same open descriptor along with the path. They are compared
  // field by field, every channel included.
  auto histogram = rawHistogramUntrusted(ctx, file->get(), dng);
  ASSERT_TRUE(histogram) << histogram.error().message();
  auto histogramHere = raw::readRawHistogram(ctx, file->get(), dng);
  ASSERT_TRUE(histogramHere);
  EXPECT_EQ(histogram->white, histogramHere->white);
  EXPECT_EQ(histogram->width, histogramHere->width);
  EXPECT_EQ(histogram->height, histogramHere->height);
  ASSERT_EQ(histogram->channels.size(), histogramHere->channels.size());
  // A positive total shows the channels really hold counts, so the match is not between two empty
  // histograms.
  EXPECT_GT(histogram->total(), 0u);
  for (std::size_t i = 0; i < histogram->channels.size(); ++i) {
    const auto& a = histogram->channels[i];
    const auto& b = histogramHere->channels[i];
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.black, b.black);
    EXPECT_EQ(a.total, b.total);
    EXPECT_EQ(a.clippedHigh, b.clippedHigh);
    EXPECT_EQ(a.clippedLow, b.clippedLow);
    EXPECT_EQ(a.counts, b.counts);
  }

  // A file the parse refuses is an error, as in process.
  const std::string notRaw = dir.file("broken.dng");
  // Plain text under a .dng name. Both the metadata and histogram parses in a helper must refuse
  // it, not answer with empty results.
  testsupport::writeFile(notRaw, "not a raw file");
  EXPECT_FALSE(rawMetadataUntrusted(ctx, notRaw));
  auto broken = fs::openRegularFile(notRaw);
  ASSERT_TRUE(broken);
  EXPECT_FALSE(rawHistogramUntrusted(ctx, broken->get(), notRaw));
}

TEST_F(DecoderJobsTest, AFileThatCrashesItsDecoderCostsOnlyItsOwnJob) {
  // This sample makes libheif abort. For each job kind the helper dies with SIGABRT, and the next
  // request on a good HEIC must still be answered.
  const std::string crasher = sample("crashers/libheif-assert-imginfo.heic");
  const std::string heic = sample("exif-samples/heic/IMG_5195.HEIC");
  for (Job job : {Job::Thumbnail, Job::ViewerImage}) {
    SCOPED_TRACE(static_cast<int>(job));
    auto crashed = decodeUntrusted(Context::background(), {job, Format::HEIF, 2048, crasher}, crasher);
    ASSERT_FALSE(crashed);
    EXPECT_EQ(crashed.error().message(), "decoder helper killed by signal 6 (SIGABRT)");
    auto next = decodeUntrusted(Context::background(), {job, Format::HEIF, 2048, heic}, heic);
    EXPECT_TRUE(next) << next.error().message();
  }
}

TEST_F(DecoderJobsTest, AFileTheSafeOpenRefusesNeverReachesAHelper) {
  const std::string fifo = dir.file("pipe.heic");
  // A FIFO stands where a photo would be. The error text names the file type, which shows the
  // regular-file check refused it before any helper was involved.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  auto answer = decodeUntrusted(Context::background(), {Job::Thumbnail, Format::HEIF, 0, fifo}, fifo);
  ASSERT_FALSE(answer);
  EXPECT_NE(answer.error().message().find("not a regular file"), std::string::npos) << answer.error().message();
}

// The range a helper names for the embedded JPEG is sent only when the
// file bears it out; the helper's own range equals the preview's bytes.
TEST_F(DecoderJobsTest, APreviewRangeIsBelievedOnlyWithinTheFileAndOnAJPEG) {
  // With no EXIF block of its own, LibRaw's preview gains one, and the helper must send those
  // extra bytes as the range's prefix. With EXIF present, the prefix is empty.
  for (bool exif : {false, true}) {
    SCOPED_TRACE(exif ? "the preview has an EXIF block" : "LibRaw adds an EXIF block");
    const std::string dng = dir.file(exif ? "exif.dng" : "plain.dng");
    testsupport::dng::Options options;
    options.previewWidth = 640;
    options.previewHeight = 480;
    options.previewExif = exif;
    ASSERT_TRUE(testsupport::dng::write(dng, options));
    auto file = fs::openRegularFile(dng);
    ASSERT_TRUE(file);
    auto stored = storedPreviewUntrusted(Context::background(), file->get(), dng);
    ASSERT_TRUE(stored) << stored.error().message();
    EXPECT_EQ(stored->width, 640);
    EXPECT_EQ(stored->height, 480);
    const PreviewRange& r = stored->range;
    EXPECT_EQ(r.prefix.empty(), exif);
    const std::string content = testsupport::readFile(dng);
    auto preview = raw::RawDecoder().ExtractPreview(Context::background(), dng);
    ASSERT_TRUE(preview);
    // The range must lie inside the file. Its prefix plus those file bytes must equal what
    // ExtractPreview returns in process.
    ASSERT_LE(r.offset + r.length, content.size());
    EXPECT_TRUE(r.prefix + content.substr(r.offset, r.length) ==
                std::string(preview->Data.begin(), preview->Data.end()));
    EXPECT_TRUE(previewRangeHoldsJPEG(file->get(), content.size(), r));
  }

  // Four junk bytes, a JPEG start and APP0 marker at offset 4, then 100 filler bytes: 108 bytes in
  // all. The cases below check ranges against these offsets.
  const std::string bytes = std::string("junk") + "\xFF\xD8\xFF\xE0" + std::string(100, 'x');
  const std::string path = dir.file("ranges.bin");
  testsupport::writeFile(path, bytes);
  auto file = fs::openRegularFile(path);
  ASSERT_TRUE(file);
  const std::uint64_t size = bytes.size();
  // {4, 104} ends exactly at byte 108, while {4, 105} ends at 109. {6, 10} with a "\xFF\xD8"
  // prefix rebuilds a start from the marker's second half. Length 2 at offset 4 gives only the
  // start marker, which is refused. An end-of-image prefix or a start at offset 0 ("junk") is not
  // a JPEG.
  struct Case {
    const char* name;
    PreviewRange range;
    bool believed;
  } cases[] = {
      {"the JPEG in the file", {4, 10, ""}, true},
      {"a marker before the file's bytes", {6, 10, "\xFF\xD8"}, true},
      {"a whole header before them", {10, 1, "\xFF\xD8\xFF\xE1"}, true},
      {"to the last byte", {4, size - 4, ""}, true},
      {"one byte past the end", {4, size - 3, ""}, false},
      {"starting past the end", {size + 1, 1, ""}, false},
      {"wrapping around", {4, std::numeric_limits<std::uint64_t>::max(), ""}, false},
      {"empty", {4, 0, ""}, false},
      {"not a JPEG", {0, size, ""}, false},
      {"a marker cut short", {4, 2, ""}, false},
      {"a prefix that is no JPEG", {4, 10, "\xFF\xD9"}, false},
  };
  // Each range is checked against the real file size, so the end bounds use 108.
  for (const auto& c : cases) {
    EXPECT_EQ(previewRangeHoldsJPEG(file->get(), size, c.range), c.believed) << c.name;
  }
}

}  // namespace
}  // namespace brivanto::thumbs
