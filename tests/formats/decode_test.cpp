// SPDX-License-Identifier: GPL-3.0-or-later
// Every kind of PNG, TIFF and HEIF file the decoders promise, made by the
// peer tools, decoded at full size and shrunk, against the peers' own decode.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "core/thumbs/formats/decode.h"
#include "image_tools.h"
#include "testsupport/temp_folder.h"

namespace brivanto::thumbs::formats {
namespace {

using formats_test::compare;
using formats_test::quoted;
using formats_test::referenceDecode;
using formats_test::shell;

// Each row is one file variant the decoders must handle. It records the shell command that makes
// the file from the shared pictures, the per-channel tolerance, and the EXIF orientation value
// that decodeFile must report.
struct Kind {
  const char* name;
  const char* extension;
  // Shell command writing OUT from BASE (opaque), ALPHA (see-through) or
  // OTHER (a second, different picture).
  const char* make;
  int maxDifference;  // per channel against the reference decode
  // The tag value decodeFile reports; the pixels stay as stored, so a kind with 6 still decodes to
  // 240 x 160, not 160 x 240.
  int orientation;
  // Reference decode: ImageMagick on the file, or on libheif's own PNG.
  bool viaHeifConvert = false;
};

// In tiff-first-page, OTHER is the negative of BASE, and the reference reads only page [0], so
// decoding the second page would differ by far more than 0. In heic-10bit, "OUT.png" becomes the
// quoted output path followed by .png, so the 16-bit intermediate lands beside the output.
const Kind kKinds[] = {
    {"png-rgb8", "png", "convert BASE PNG24:OUT", 0, 1},
    {"png-rgb16", "png", "convert BASE -depth 16 PNG48:OUT", 1, 1},
    {"png-palette", "png", "convert BASE -colors 64 PNG8:OUT", 0, 1},
    {"png-palette-transparent", "png", "convert BASE -transparent '#00ff00' PNG8:OUT", 1, 1},
    {"png-grey8", "png", "convert BASE -colorspace Gray -define png:color-type=0 -define png:bit-depth=8 OUT",
     0, 1},
    {"png-grey16", "png",
     "convert BASE -colorspace Gray -define png:color-type=0 -define png:bit-depth=16 OUT", 1, 1},
    {"png-grey-alpha", "png", "convert ALPHA -colorspace Gray -define png:color-type=4 OUT", 1, 1},
    {"png-rgba8", "png", "convert ALPHA PNG32:OUT", 1, 1},
    {"png-rgba16", "png", "convert ALPHA PNG64:OUT", 1, 1},
    {"png-interlaced", "png", "convert BASE -interlace PNG PNG24:OUT", 0, 1},
    {"png-exif-orientation", "png",
     "convert BASE PNG24:OUT && exiftool -q -overwrite_original -Orientation#=6 OUT", 0, 6},
    {"tiff-rgb8", "tif", "convert BASE -depth 8 -compress none OUT", 0, 1},
    {"tiff-rgb16-lzw", "tiff", "convert BASE -depth 16 -compress lzw OUT", 1, 1},
    {"tiff-grey8", "tif", "convert BASE -colorspace Gray -depth 8 OUT", 0, 1},
    {"tiff-grey16-zip", "tif", "convert BASE -colorspace Gray -depth 16 -compress zip OUT", 1, 1},
    {"tiff-tiled", "tif", "convert BASE -depth 8 -define tiff:tile-geometry=64x64 OUT", 0, 1},
    {"tiff-tiled16", "tif", "convert BASE -depth 16 -define tiff:tile-geometry=48x48 -compress lzw OUT", 1,
     1},
    {"tiff-planes", "tif", "convert BASE -depth 8 -interlace plane OUT", 0, 1},
    {"tiff-one-strip", "tif", "convert BASE -depth 8 -compress lzw -define tiff:rows-per-strip=160 OUT", 0,
     1},
    {"tiff-palette", "tif", "convert BASE -colors 64 -type palette OUT", 1, 1},  // 16-bit colour map
    {"tiff-alpha-unassociated", "tif", "convert ALPHA -define tiff:alpha=unassociated OUT", 1, 1},
    {"tiff-alpha-associated", "tif", "convert ALPHA -define tiff:alpha=associated OUT", 1, 1},
    {"tiff-jpeg", "tif", "convert BASE -compress jpeg -quality 95 OUT", 48, 1},
    {"tiff-orientation", "tif", "convert BASE -orient RightTop OUT", 0, 6},
    {"tiff-first-page", "tiff", "convert BASE OTHER -depth 8 OUT", 0, 1},
    {"heic", "heic", "heif-enc -q 90 BASE -o OUT >/dev/null", 1, 1, true},
    {"heic-alpha", "heic", "heif-enc -q 90 ALPHA -o OUT >/dev/null", 1, 1, true},
    {"heic-10bit", "heif",
     "convert BASE -depth 16 PNG48:OUT.png && heif-enc -b 10 -q 90 OUT.png -o OUT >/dev/null", 2, 1, true},
};

// The pattern is compiled as a regex and the replacement is a regex_replace format string, so "$"
// sequences in `to` are read as back-references rather than copied.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  return std::regex_replace(text, std::regex(from), to);
}

// Builds base.png, alpha.png and other.png once per suite in one shared folder. Every test makes
// its variants from these three pictures.
class Formats : public ::testing::Test {
 protected:
  static constexpr const char* kTools[] = {"convert", "exiftool", "heif-enc", "heif-convert"};

  static void SetUpTestSuite() {
    for (const char* tool : kTools) {
      // A missing tool leaves dir_ null. SetUp then fails each test before anything calls file(),
      // so the null is never dereferenced.
      if (!formats_test::have(tool)) return;
    }
    // Owned by the suite and deleted in TearDownTestSuite, so files made by one test stay readable
    // by later tests.
    dir_ = new testsupport::TempFolder();
    // 240 x 160, nothing symmetric: a gradient, a green block top left, a
    // black one top right and a white disc bottom right.
    shell(
        "convert -size 240x160 gradient:'#ff2000'-'#0020ff' -fill '#00ff00' -draw 'rectangle 8,8 79,47' "
        "-fill black -draw 'rectangle 200,10 230,30' -fill white -draw 'circle 180,120 200,130' PNG24:" +
        quoted(file("base.png")));
    // Alpha ramps from 0.1 at the left edge to 1.0 at the right (i/w), with a fully transparent 40
    // x 40 block at (100,60). compare keeps only RGB and the reference blends onto #161616, so
    // these kinds pass only if the decoded RGB matches that blend.
    shell("convert " + quoted(file("base.png")) + " -alpha set -channel A -fx '0.1+0.9*i/w' +channel " +
          "-region 40x40+100+60 -alpha transparent +region PNG32:" + quoted(file("alpha.png")));
    // The negative differs from base in every pixel, so taking the wrong page of a two-page TIFF
    // cannot pass within tolerance.
    shell("convert " + quoted(file("base.png")) + " -negate PNG24:" + quoted(file("other.png")));
  }
  static void TearDownTestSuite() {
    // Deleting null is a no-op, which covers the case where SetUpTestSuite returned early.
    delete dir_;
    dir_ = nullptr;
  }

  void SetUp() override {
    for (const char* tool : kTools)
      ASSERT_TRUE(formats_test::have(tool)) << tool << " is needed (scripts/setup)";
  }

  static std::string file(const std::string& name) { return dir_->file(name); }

  // Substitutes the quoted paths for the placeholders, with OUT last, and returns the output path
  // named after the kind.
  static std::string make(const Kind& kind) {
    const std::string out = file(std::string(kind.name) + "." + kind.extension);
    std::string command = replaceAll(kind.make, "BASE", quoted(file("base.png")));
    command = replaceAll(command, "ALPHA", quoted(file("alpha.png")));
    command = replaceAll(command, "OTHER", quoted(file("other.png")));
    command = replaceAll(command, "OUT", quoted(out));
    shell(command);
    return out;
  }

  static std::string referenceOf(const Kind& kind, const std::string& path) {
    // For HEIF kinds the reference is libheif's own decode, written as a PNG next to the file;
    // other kinds are read directly by ImageMagick.
    if (!kind.viaHeifConvert) return path;
    const std::string png = path + ".ref.png";
    shell("heif-convert " + quoted(path) + " " + quoted(png) + " >/dev/null");
    return png;
  }

  static testsupport::TempFolder* dir_;
};
testsupport::TempFolder* Formats::dir_ = nullptr;

TEST_F(Formats, EveryKindDecodesLikeThePeersAtFullSizeAndShrunk) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    const std::string path = make(kind);
    // formatOf goes by extension only, so kind.extension picks which decoder runs.
    const auto format = formatOf(path);
    ASSERT_TRUE(format.has_value());
    const std::string reference = referenceOf(kind, path);

    auto full = decodeFile(*format, path, DecodeRequest{});
    ASSERT_TRUE(full) << full.error().message();
    // The full decode keeps stored dimensions even for orientation 6, because turning is left to
    // the caller.
    EXPECT_EQ(full->fullWidth, 240);
    EXPECT_EQ(full->fullHeight, 160);
    EXPECT_EQ(full->orientation, kind.orientation);
    ASSERT_EQ(full->image.width, 240);
    ASSERT_EQ(full->image.height, 160);
    const auto fullDiff = compare(full->image, referenceDecode(reference));
    EXPECT_LE(fullDiff.max, kind.maxDifference) << "mean " << fullDiff.mean;

    // At least 60 wide: shrunk by 4 while decoding, each pixel a 4 x 4 average
    // (ImageMagick's -scale averages the same blocks).
    auto shrunk = decodeFile(*format, path, DecodeRequest{.minWidth = 60});
    ASSERT_TRUE(shrunk) << shrunk.error().message();
    ASSERT_EQ(shrunk->image.width, 60);
    ASSERT_EQ(shrunk->image.height, 40);
    EXPECT_EQ(shrunk->orientation, kind.orientation);
    const auto shrunkDiff = compare(shrunk->image, referenceDecode(reference, "-scale 60x40"));
    // Block averages may round differently by one, so the shrunk decode gets one more than the
    // kind's full-size tolerance.
    EXPECT_LE(shrunkDiff.max, kind.maxDifference + 1) << "mean " << shrunkDiff.mean;
  }
}

// The expected widths follow factor = width / minWidth, rounded down. For 60, the 120-wide
// thumbnail gives 120 / 2 = 60. For 100, 240 / 100 = 2 gives 120.
TEST_F(Formats, AHEIFThumbnailLargeEnoughIsDecodedInsteadOfTheImage) {
  // heif-enc stores a 120 x 80 thumbnail: enough for 60 wide, not for 200.
  const std::string path = file("thumbnailed.heic");
  shell("heif-enc -q 90 -t 120 " + quoted(file("base.png")) + " -o " + quoted(path) + " >/dev/null");

  auto small = decodeFile(ImageFormat::HEIF, path, DecodeRequest{.minWidth = 60});
  ASSERT_TRUE(small) << small.error().message();
  EXPECT_EQ(small->fullWidth, 240);
  EXPECT_EQ(small->image.width, 60);  // 120 / 2
  auto large = decodeFile(ImageFormat::HEIF, path, DecodeRequest{.minWidth = 100});
  ASSERT_TRUE(large) << large.error().message();
  EXPECT_EQ(large->image.width, 120);  // 240 / 2, from the image itself
}

// A missing or unreadable file yields an empty vector, which the caller's
// ASSERT_FALSE(whole.empty()) catches.
std::vector<std::uint8_t> bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST_F(Formats, DamagedMissingAndCancelledInputsFailCleanly) {
  // One kind for each path through the decoders: plain and interlaced PNG, LZW 16-bit and tiled
  // TIFF, and HEIF.
  for (const char* name : {"png-rgb8", "png-interlaced", "tiff-rgb16-lzw", "tiff-tiled", "heic"}) {
    SCOPED_TRACE(name);
    const Kind* kind = nullptr;
    for (const Kind& k : kKinds) {
      if (std::string(k.name) == name) kind = &k;
    }
    // Catches a name in the list that no kind matches.
    ASSERT_NE(kind, nullptr);
    const std::string path = make(*kind);
    const ImageFormat format = *formatOf(path);
    const std::vector<std::uint8_t> whole = bytesOf(path);
    ASSERT_FALSE(whole.empty());

    ASSERT_TRUE(decodeBytes(format, whole, DecodeRequest{})) << "the intact bytes decode";
    const std::span<const std::uint8_t> half(whole.data(), whole.size() / 2);
    // minWidth 60 makes the shrinking path meet the truncation too, not only the full-size one.
    EXPECT_FALSE(decodeBytes(format, half, DecodeRequest{.minWidth = 60}));
    std::vector<std::uint8_t> garbage(whole.size(), 0x5a);
    // The first 16 bytes are kept so signature checks pass and the failure has to come from
    // parsing further in, where every byte is 0x5a.
    std::copy_n(whole.begin(), std::min<std::size_t>(16, whole.size()),
                garbage.begin());  // a plausible header
    EXPECT_FALSE(decodeBytes(format, garbage, DecodeRequest{}));
    EXPECT_FALSE(decodeBytes(format, {}, DecodeRequest{}));
    EXPECT_FALSE(decodeFile(format, file("missing"), DecodeRequest{}));

    auto [context, cancel] = Context::withCancel(Context::background());
    // Cancelled before the call, so the intact file must still fail, and with ErrCanceled rather
    // than a decode error.
    cancel();
    auto cancelled = decodeFile(format, path, DecodeRequest{.context = context});
    ASSERT_FALSE(cancelled);
    EXPECT_TRUE(cancelled.error().is(ErrCanceled));
  }
}

TEST(HEIFLimits, AGridTileClaimingAHugeSizeIsRefusedBeforeDecoding) {
  // 625 bytes found by fuzzing: a 40 x 24 grid whose tile claims 38427 x 55986
  // pixels, for which libheif would allocate gigabytes.
  const std::string path = std::string(FORMATS_TEST_DATA) + "/huge-tile.heic";
  auto decoded = decodeFile(ImageFormat::HEIF, path, DecodeRequest{.minWidth = 256});
  ASSERT_FALSE(decoded);
  // Matched as a substring of the message, so a change to the limit or its wording breaks this
  // check.
  EXPECT_NE(decoded.error().message().find("exceeds the maximum image size 16385x16385"), std::string::npos)
      << decoded.error().message();
}

// Little-endian helpers for headers written by hand.
void put16(std::string& out, unsigned v) {
  // Low byte first.
  out += static_cast<char>(v & 0xff);
  out += static_cast<char>(v >> 8 & 0xff);
}
void put32(std::string& out, std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>(v >> shift & 0xff);
}
void put32be(std::string& out, std::uint32_t v) {
  // Most significant byte first, for PNG, whose integers are big-endian.
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(v >> shift & 0xff);
}

// The signature and a valid header chunk; the picture data never comes.
std::string pngHeader(std::uint32_t width, std::uint32_t height, bool interlaced) {
  // The CRC covers the chunk type and data but not the length, so "IHDR" starts the string that is
  // checksummed and the length 13 (4 + 4 + 5 bytes) is written separately.
  std::string ihdr = "IHDR";
  put32be(ihdr, width);
  put32be(ihdr, height);
  // Bit depth 8, colour type 2, compression 0, filter 0, then the interlace flag.
  ihdr += std::string("\x08\x02\x00\x00", 4) + static_cast<char>(interlaced ? 1 : 0);  // 8-bit RGB
  std::string png("\x89PNG\r\n\x1a\n", 8);
  put32be(png, 13);
  png += ihdr;
  put32be(png, static_cast<std::uint32_t>(::crc32(0, reinterpret_cast<const Bytef*>(ihdr.data()),
                                                  static_cast<uInt>(ihdr.size()))));
  return png;
}

// A bilevel TIFF of one strip claiming width x height: a few dozen bytes.
std::string tiffHeader(std::uint32_t width, std::uint32_t height) {
  // "II" marks little-endian byte order and 42 is the TIFF magic number; the first directory sits
  // at offset 8, right after this header.
  std::string tiff = "II";
  put16(tiff, 42);
  put32(tiff, 8);
  // Tags in ascending order: width, height, bits per sample 1, compression 1 (none), photometric
  // 1, strip offset 0, rows per strip equal to the height, and strip byte count 1. Type 4 is LONG
  // and type 3 is SHORT.
  const std::uint32_t entries[][3] = {
      {256, 4, width}, {257, 4, height}, {258, 3, 1}, {259, 3, 1},
      {262, 3, 1},     {273, 4, 0},      {278, 4, height}, {279, 4, 1}};
  put16(tiff, std::size(entries));
  for (const auto& e : entries) {
    put16(tiff, e[0]);
    put16(tiff, e[1]);
    put32(tiff, 1);
    if (e[1] == 3) {
      // A SHORT value sits in the first two bytes of the 4-byte value field, and the rest is
      // zero-padded.
      put16(tiff, e[2]);
      put16(tiff, 0);
    } else {
      put32(tiff, e[2]);
    }
  }
  // A next-directory offset of 0 ends the chain, so there is one page.
  put32(tiff, 0);
  return tiff;
}

// Only headers are supplied, so each case can pass only by refusing the size before any pixel data
// is read. The message is compared exactly, and the interlaced PNG is refused at 8000 x 8000,
// below the plain PNG's 20000.
TEST(PixelLimits, HeadersClaimingMorePixelsThanAnyCameraMakesAreRefusedBeforeDecoding) {
  struct Case {
    const char* name;
    ImageFormat format;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"png 20000 x 20000", ImageFormat::PNG, pngHeader(20000, 20000, false), "png: image too large"},
      {"interlaced png 8000 x 8000", ImageFormat::PNG, pngHeader(8000, 8000, true),
       "png: interlaced image too large"},
      {"tiff 20000 x 20000", ImageFormat::TIFF, tiffHeader(20000, 20000), "tiff: unsupported image size"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The same bytes, viewed as unsigned for decodeBytes.
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(c.bytes.data()),
                                              c.bytes.size());
    auto decoded = decodeBytes(c.format, bytes, DecodeRequest{.minWidth = 256});
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error().message(), c.message);
  }
}

TEST(FormatOf, GoesByTheExtensionInAnyCase) {
  EXPECT_EQ(formatOf("/a/b.PNG"), ImageFormat::PNG);
  EXPECT_EQ(formatOf("/a/b.tif"), ImageFormat::TIFF);
  EXPECT_EQ(formatOf("/a/b.Tiff"), ImageFormat::TIFF);
  EXPECT_EQ(formatOf("/a/b.HEIC"), ImageFormat::HEIF);
  EXPECT_EQ(formatOf("/a/b.heif"), ImageFormat::HEIF);
  EXPECT_EQ(formatOf("/a/b.jpg"), std::nullopt);
  // Only the last path component's extension counts, and jpg is not one of the decoders' formats.
  EXPECT_EQ(formatOf("/a.png/b"), std::nullopt);
}

}  // namespace
}  // namespace brivanto::thumbs::formats
