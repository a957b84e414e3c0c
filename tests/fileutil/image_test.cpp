#include "core/fileutil/image.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "testsupport/temp_folder.h"

namespace brivanto::fileutil {
namespace {

using testsupport::TempFolder;
using testsupport::writeFile;

TEST(ImageKinds, ByExtension) {
  struct Case {
    const char* name;
    bool raw, jpeg, image;
  };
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsRAW(c.name), c.raw);
    EXPECT_EQ(isJPEGFile(c.name), c.jpeg);
    EXPECT_EQ(isCompressedImage(c.name), c.image);
  }
}

struct Listing {
  const char* title;
  std::vector<std::string> files;
  std::vector<std::string> folders;
  std::vector<std::pair<std::string, bool>> want;  // main file name, hasCompanion
};

TEST(CollectImageEntries, GroupsFilesIntoFrames) {
  const Listing listings[] = {
      {"raw with jpeg", {"IMG_0001.CR2", "IMG_0001.JPG"}, {}, {{"IMG_0001.CR2", true}}},
      {"jpeg hides png", {"IMG_0002.JPG", "IMG_0002.PNG"}, {}, {{"IMG_0002.JPG", false}}},
      {"raw hides png, no companion", {"IMG_0009.PNG", "IMG_0009.NEF"}, {}, {{"IMG_0009.NEF", false}}},
      {"later raw wins", {"IMG_0003.CR2", "IMG_0003.NEF"}, {}, {{"IMG_0003.NEF", false}}},
      {"later jpeg wins", {"IMG_0004.jpeg", "IMG_0004.JPG"}, {}, {{"IMG_0004.jpeg", false}}},
      {"later other wins", {"s.tif", "s.PNG"}, {}, {{"s.tif", false}}},
      {"group placed where its first file stood",
       {"B.jpg", "A.jpg", "a.CR2"},
       {},
       {{"a.CR2", true}, {"B.jpg", false}}},
      {"lone others", {"IMG_0005.HEIC", "scan.TIFF"}, {}, {{"IMG_0005.HEIC", false}, {"scan.TIFF", false}}},
      {"double extension is another key",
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
      {"non-ASCII base names fold case too",
       {"\xC3\x84rger.jpg", "\xC3\xA4rger.ARW"},
       {},
       {{"\xC3\xA4rger.ARW", true}}},
  };
  for (const Listing& l : listings) {
    SCOPED_TRACE(l.title);
    TempFolder dir;
    for (const std::string& f : l.files) writeFile(dir.file(f), "x");
    for (const std::string& f : l.folders) std::filesystem::create_directory(dir.file(f));
    auto entries = collectImageEntries(dir.path());
    ASSERT_TRUE(entries) << entries.error().message();
    std::vector<std::pair<std::string, bool>> got;
    for (const imageEntry& e : *entries) {
      got.emplace_back(e.name, e.hasCompanion);
      EXPECT_EQ(e.path, dir.path() + "/" + e.name);
    }
    EXPECT_EQ(got, l.want);
  }
}

TEST(CollectImageEntries, PathIsJoinedAndCleaned) {
  TempFolder dir;
  writeFile(dir.file("IMG_1.JPG"), "x");
  auto entries = collectImageEntries(dir.path() + "//./");
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ((*entries)[0].path, dir.path() + "/IMG_1.JPG");
}

TEST(CollectImageEntries, LinksAreJudgedByName) {
  TempFolder dir;
  std::filesystem::create_directory(dir.file("real"));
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
  EXPECT_EQ(missing.error().message(), "open " + dir.file("nope") + ": no such file or directory");
  EXPECT_TRUE(missing.error().isNotExist());

  writeFile(dir.file("file.jpg"), "x");
  auto notDir = collectImageEntries(dir.file("file.jpg"));
  ASSERT_FALSE(notDir);
  EXPECT_NE(notDir.error().message().find("not a directory"), std::string::npos);
}

}  // namespace
}  // namespace brivanto::fileutil
