// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/fileutil/image.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "support/ascii.h"
#include "testsupport/temp_folder.h"

namespace brivanto::fileutil {
namespace {

using testsupport::TempFolder;
using testsupport::writeFile;

// Only the text after the last dot of the final path component counts, in either case:
// "archive.CR2.gz" is nothing, a name ending in a dot has no extension, and a "._" prefix gets no
// special treatment.
TEST(ImageKinds, ByExtension) {
  struct Case {
    const char* name;
    bool raw, jpeg, image;
  };
  // RAW and JPEG names also count as images for isCompressedImage, so every row with raw or jpeg
  // set also has image set.
  const Case cases[] = {
      {"IMG_0001.CR2", true, false, true},
      {"a.nef", true, false, true},
      {"x.RW3", true, false, true},
      {"x.rw2", true, false, true},
      {"/p/photo.ORF", true, false, true},
      {"photo.jpeg", false, true, true},
      {"photo.JPG", false, true, true},
      {"scan.TIFF", false, false, true},
      {"IMG.HEIC", false, false, true},
      {"IMG.heif", false, false, true},
      {"IMG.png", false, false, true},
      {"IMG.tif", false, false, true},
      {"notes.txt", false, false, false},
      {"README", false, false, false},
      {".DS_Store", false, false, false},
      {"._IMG_0001.CR2", true, false, true},
      {"/p/album.cr2/README", false, false, false},  // a dot in a folder name does not count
      {"archive.CR2.gz", false, false, false},
      {"photo.", false, false, false},
      {"x.rw1", false, false, false},
      {"IMGP0001.PEF", true, false, true},
      {"_DSF0001.X3F", true, false, true},
      {"GOPR0001.GPR", true, false, true},
      {"CRW_0001.crw", true, false, true},
      {"kyocera.RAW", true, false, true},
      {"x.3FR", true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsRAW(c.name), c.raw);
    EXPECT_EQ(isJPEGFile(c.name), c.jpeg);
    EXPECT_EQ(isCompressedImage(c.name), c.image);
  }
}

// One folder layout, plus the frames collectImageEntries must return for it, in order.
struct Listing {
  const char* title;
  std::vector<std::string> files;
  // Entries here are made as real directories, to check that a folder with an image-like name is
  // neither listed nor taken as a companion.
  std::vector<std::string> folders;
  std::vector<std::pair<std::string, bool>> want;  // main file name, hasCompanion
};

// Every RAW file and every JPEG is a frame; only a RAW file's companion JPEG
// folds into it, and other images fold behind a RAW file or JPEG of their
// base name.
TEST(CollectImageEntries, GroupsFilesIntoFrames) {
  // The expected frames come in byte order of their main names: "C" (0x43) sorts before "_"
  // (0x5F), which sorts before "a" (0x61). A companion must match its RAW file's stem exactly, so
  // "A.jpg" and "a.CR2" stay apart. Other images still fold across case, including non-ASCII
  // stems. Among several RAW files of one stem, the last in that order keeps the JPEG, as in
  // "P.CR2" before "P.nef".
  const Listing listings[] = {
      {"raw with jpeg", {"IMG_0001.CR2", "IMG_0001.JPG"}, {}, {{"IMG_0001.CR2", true}}},
      {"raw + raw", {"IMG_0003.CR2", "IMG_0003.CR3"}, {}, {{"IMG_0003.CR2", false}, {"IMG_0003.CR3", false}}},
      {"raw + raw + jpeg: the later raw keeps the companion",
       {"IMG_0001.CR2", "IMG_0001.CR3", "IMG_0001.JPG"},
       {},
       {{"IMG_0001.CR2", false}, {"IMG_0001.CR3", true}}},
      {"raw + raw of upper- and lower-case extensions + jpeg",
       {"P.nef", "P.CR2", "P.jpg"},
       {},
       {{"P.CR2", false}, {"P.nef", true}}},
      {"raw + raw of stems in two cases + jpeg",
       {"a.CR2", "A.NEF", "a.jpg"},
       {},
       {{"A.NEF", false}, {"a.CR2", true}}},
      {"jpeg + jpeg in two cases", {"a.jpg", "A.JPG"}, {}, {{"A.JPG", false}, {"a.jpg", false}}},
      {"jpeg + jpeg of two extensions",
       {"IMG_0004.jpeg", "IMG_0004.JPG"},
       {},
       {{"IMG_0004.JPG", false}, {"IMG_0004.jpeg", false}}},
      {"raw + two jpegs: .jpg is the companion",
       {"IMG_0005.CR2", "IMG_0005.JPG", "IMG_0005.jpg"},
       {},
       {{"IMG_0005.CR2", true}, {"IMG_0005.JPG", false}}},
      {"raw + jpeg of another case is no pair", {"A.jpg", "a.CR2"}, {}, {{"A.jpg", false}, {"a.CR2", false}}},
      {"jpeg + png", {"IMG_0002.JPG", "IMG_0002.PNG"}, {}, {{"IMG_0002.JPG", false}}},
      {"heic + jpeg", {"IMG_0008.HEIC", "IMG_0008.JPG"}, {}, {{"IMG_0008.JPG", false}}},
      {"raw + jpeg + png", {"IMG_0010.CR2", "IMG_0010.JPG", "IMG_0010.PNG"}, {}, {{"IMG_0010.CR2", true}}},
      {"raw hides png, no companion", {"IMG_0009.PNG", "IMG_0009.NEF"}, {}, {{"IMG_0009.NEF", false}}},
      {"a jpeg of another case hides png", {"S.png", "s.jpg"}, {}, {{"s.jpg", false}}},
      {"later other wins", {"s.tif", "s.PNG"}, {}, {{"s.tif", false}}},
      {"frames in the order of their main files",
       {"B.png", "b.jpg", "a.jpg"},
       {},
       {{"a.jpg", false}, {"b.jpg", false}}},
      {"companion that sorts first", {"img.nef", "img.jpg"}, {}, {{"img.nef", true}}},
      {"a folder is no companion", {"IMG_0011.CR2"}, {"IMG_0011.jpg"}, {{"IMG_0011.CR2", false}}},
      {"lone others", {"IMG_0005.HEIC", "scan.TIFF"}, {}, {{"IMG_0005.HEIC", false}, {"scan.TIFF", false}}},
      {"double extension is another base name",
       {"IMG_0006.CR2.jpg", "IMG_0006.CR2"},
       {},
       {{"IMG_0006.CR2", false}, {"IMG_0006.CR2.jpg", false}}},
      {"nothing supported", {"README", "notes.txt", ".DS_Store"}, {"RAW.CR2"}, {}},
      {"empty folder", {}, {}, {}},
      {"dot files are names like others",
       {"._IMG_0007.CR2", "IMG_0007.JPG"},
       {},
       {{"._IMG_0007.CR2", false}, {"IMG_0007.JPG", false}}},
      {"byte order: upper case first",
       {"b.jpg", "C.jpg", "a.jpg", "_.jpg"},
       {},
       {{"C.jpg", false}, {"_.jpg", false}, {"a.jpg", false}, {"b.jpg", false}}},
      {"non-ASCII base names fold other images too",
       {"\xC3\x84rger.png", "\xC3\xA4rger.ARW"},
       {},
       {{"\xC3\xA4rger.ARW", false}}},
  };
  for (const Listing& l : listings) {
    SCOPED_TRACE(l.title);
    // Each listing gets a fresh folder, so files from one case never show up in another.
    TempFolder dir;
    for (const std::string& f : l.files) writeFile(dir.file(f), "x");
    for (const std::string& f : l.folders) std::filesystem::create_directory(dir.file(f));
    auto entries = collectImageEntries(dir.path());
    ASSERT_TRUE(entries) << entries.error().message();
    std::vector<std::pair<std::string, bool>> got;
    std::vector<std::string> listed;
    for (const imageEntry& e : *entries) {
      got.emplace_back(e.name, e.hasCompanion);
      listed.push_back(e.name);
      // An entry's path is always the folder path, a slash, and the name.
      EXPECT_EQ(e.path, dir.path() + "/" + e.name);
      // The listing and the lookup the rest of the program uses agree.
      auto companion = fileutil::findCompanionJPEG(e.path);
      EXPECT_EQ(companion.has_value(), e.hasCompanion) << e.name;
      // A companion's name is added to listed, so the coverage check below counts it as present.
      if (companion) listed.push_back(std::filesystem::path(*companion).filename().string());
    }
    EXPECT_EQ(got, l.want);
    // No RAW file or JPEG is left out: each is a frame or a frame's companion.
    for (const std::string& f : l.files) {
      if (IsRAW(f) || isJPEGFile(f)) {
        EXPECT_NE(std::find(listed.begin(), listed.end(), f), listed.end()) << f;
      }
    }
  }
}

// Each RAW format is recognised in either case, lists, and pairs with its JPEG.
TEST(CollectImageEntries, EveryRawFormatListsAndPairs) {
  const std::vector<std::string> formats = {".nef", ".cr2", ".cr3", ".dng", ".arw", ".raf", ".rw2", ".rw3",
                                            ".orf", ".crw", ".pef", ".ptx", ".srw", ".nrw", ".rwl", ".raw",
                                            ".3fr", ".fff", ".iiq", ".erf", ".mef", ".mos", ".mrw", ".kdc",
                                            ".dcr", ".sr2", ".srf", ".x3f", ".gpr"};
  // The count must match rawExtensions, so an extension added to only one of the two lists fails
  // here.
  EXPECT_EQ(formats.size(), rawExtensions.size());
  for (const std::string& ext : formats) {
    SCOPED_TRACE(ext);
    std::string upper = ascii::toUpper(ext);
    EXPECT_TRUE(IsRAW("/p/a" + ext));
    EXPECT_TRUE(IsRAW("/p/a" + upper));
    EXPECT_TRUE(isCompressedImage("a" + upper));
    EXPECT_FALSE(isJPEGFile("a" + ext));

    TempFolder dir;
    // IMG_1 uses the upper-case extension and pairs with an upper-case JPG; IMG_2's png folds
    // behind the RAW file and is not its companion.
    writeFile(dir.file("IMG_1" + upper), "x");
    writeFile(dir.file("IMG_1.JPG"), "x");
    writeFile(dir.file("IMG_2" + ext), "x");
    writeFile(dir.file("IMG_2.png"), "x");
    auto entries = collectImageEntries(dir.path());
    ASSERT_TRUE(entries) << entries.error().message();
    std::vector<std::pair<std::string, bool>> got;
    for (const imageEntry& e : *entries) got.emplace_back(e.name, e.hasCompanion);
    EXPECT_EQ(got,
              (std::vector<std::pair<std::string, bool>>{{"IMG_1" + upper, true}, {"IMG_2" + ext, false}}));
    EXPECT_EQ(fileutil::findCompanionJPEG(dir.file("IMG_1" + upper)), dir.file("IMG_1.JPG"));
  }
}

TEST(CollectImageEntries, PathIsJoinedAndCleaned) {
  TempFolder dir;
  writeFile(dir.file("IMG_1.JPG"), "x");
  // The doubled slash and trailing "./" are cleaned, so entry paths come out as folder/name.
  auto entries = collectImageEntries(dir.path() + "//./");
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ((*entries)[0].path, dir.path() + "/IMG_1.JPG");
}

TEST(CollectImageEntries, LinksAreJudgedByName) {
  TempFolder dir;
  std::filesystem::create_directory(dir.file("real"));
  // A link to a folder, named like a JPEG, is listed by its name, whereas a real folder named
  // "IMG_0011.jpg" is not.
  std::filesystem::create_directory_symlink(dir.file("real"), dir.file("link.jpg"));
  auto entries = collectImageEntries(dir.path());
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ((*entries)[0].name, "link.jpg");
}

TEST(CollectImageEntries, UnreadableFolderFails) {
  TempFolder dir;
  auto missing = collectImageEntries(dir.file("nope"));
  ASSERT_FALSE(missing);
  // The error names the operation and the path, and is still recognised as not-exist.
  EXPECT_EQ(missing.error().message(), "open " + dir.file("nope") + ": no such file or directory");
  EXPECT_TRUE(missing.error().isNotExist());

  writeFile(dir.file("file.jpg"), "x");
  auto notDir = collectImageEntries(dir.file("file.jpg"));
  ASSERT_FALSE(notDir);
  // Only the phrase is checked, so the rest of the message's wording is not fixed here.
  EXPECT_NE(notDir.error().message().find("not a directory"), std::string::npos);
}

}  // namespace
}  // namespace brivanto::fileutil
