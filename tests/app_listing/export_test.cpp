// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "app/export_files.h"
#include "fakes.h"
#include "testsupport/temp_folder.h"

namespace brivanto::app {
namespace {

namespace stdfs = std::filesystem;
using testing::FakeShell;
using testsupport::fileExists;
using testsupport::readFile;
using testsupport::TempFolder;
using testsupport::writeFile;

// The exact message ExportFiles returns whenever the destination resolves to the folder of a frame
// being exported; it is compared in full.
const std::string kRefusal =
    "нельзя экспортировать фотографии в исходную папку: это может перезаписать оригиналы";

// Collects the names directly inside folder, without recursing. As a set, it ignores copy order
// and shows any leftover temporary file.
std::set<std::string> namesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& e : stdfs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

// Builds the string the fake shell records for one export:progress event. current counts from 1
// and total is the number of frames.
std::string progress(int current, int total, const std::string& name) {
  return "export:progress [{\"current\":" + std::to_string(current) + ",\"total\":" + std::to_string(total) +
         ",\"fileName\":\"" + name + "\"}]";
}

// Members are built in declaration order, so config exists before newTestApp runs. SetUp gives src
// a CR2 with a JPG companion and both sidecar forms, a JPG with a short sidecar, and a lone NEF.
class Export : public ::testing::Test {
 protected:
  void SetUp() override {
    app->startup(shell, Context::background());
    writeFile(src.file("IMG_0001.CR2"), "raw bytes");
    writeFile(src.file("IMG_0001.JPG"), "companion bytes");
    writeFile(src.file("IMG_0001.CR2.xmp"), "long sidecar");
    writeFile(src.file("IMG_0001.xmp"), "short sidecar");
    writeFile(src.file("IMG_0002.JPG"), "jpeg bytes");
    writeFile(src.file("IMG_0002.xmp"), "jpeg sidecar");
    writeFile(src.file("IMG_0003.NEF"), "lone raw");
  }
  // Copies the events under shell.mu, the lock the shell uses for its event log.
  std::vector<std::string> events() {
    std::lock_guard lock(shell.mu);
    return shell.events;
  }

  testing::TempConfig config;
  std::unique_ptr<App> app = testing::newTestApp();
  FakeShell shell;
  TempFolder src, out;
};

TEST_F(Export, CopiesFramesWithCompanionsAndSidecars) {
  struct Case {
    std::vector<std::string> frames;
    bool copyXMP;
    std::set<std::string> copied;
  } cases[] = {
      {{"IMG_0001.CR2"}, true, {"IMG_0001.CR2", "IMG_0001.JPG", "IMG_0001.CR2.xmp", "IMG_0001.xmp"}},
      {{"IMG_0001.CR2"}, false, {"IMG_0001.CR2", "IMG_0001.JPG"}},
      {{"IMG_0002.JPG"}, true, {"IMG_0002.JPG", "IMG_0002.xmp"}},
      {{"IMG_0003.NEF"}, true, {"IMG_0003.NEF"}},
      {{"IMG_0002.JPG", "IMG_0003.NEF"}, false, {"IMG_0002.JPG", "IMG_0003.NEF"}},
  };
  // n gives each case a fresh destination (case0, case1, ...), so copies from earlier cases never
  // show up.
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frames.front() + (c.copyXMP ? " with sidecars" : ""));
    std::string dest = out.file("case" + std::to_string(n++));
    std::vector<std::string> paths;
    for (const auto& f : c.frames) paths.push_back(src.file(f));
    shell.events.clear();
    // dest does not exist yet; ExportFiles creates it.
    ASSERT_TRUE(app->ExportFiles(paths, dest, c.copyXMP));
    EXPECT_EQ(namesIn(dest), c.copied);
    for (const auto& name : c.copied)
      EXPECT_EQ(readFile(dest + "/" + name), readFile(src.file(name))) << name;
    std::vector<std::string> want;
    for (std::size_t i = 0; i < c.frames.size(); ++i) {
      // There is one event per frame, in request order. Companions and sidecars add no events and
      // do not count toward total.
      want.push_back(progress(int(i) + 1, int(c.frames.size()), c.frames[i]));
    }
    EXPECT_EQ(events(), want);
  }
}

TEST_F(Export, CopiesInOrderMainCompanionLongAndShortSidecar) {
  // A folder standing where a copy must go makes that copy fail: what came
  // before it is there, what comes after is not.
  struct Case {
    std::string blocked;
    std::string error;
    std::set<std::string> copied;
  } cases[] = {
      {"IMG_0001.CR2", "failed to copy IMG_0001.CR2: ", {}},
      {"IMG_0001.JPG", "failed to copy companion IMG_0001.JPG: ", {"IMG_0001.CR2"}},
      {"IMG_0001.CR2.xmp", "failed to copy sidecar IMG_0001.CR2.xmp: ", {"IMG_0001.CR2", "IMG_0001.JPG"}},
      {"IMG_0001.xmp",
       "failed to copy sidecar IMG_0001.xmp: ",
       {"IMG_0001.CR2", "IMG_0001.JPG", "IMG_0001.CR2.xmp"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.blocked);
    std::string dest = out.file("to-" + c.blocked);
    // A non-empty folder stands at the name of one copy.
    stdfs::create_directories(dest + "/" + c.blocked + "/inside");
    shell.events.clear();
    auto r = app->ExportFiles({src.file("IMG_0001.CR2")}, dest, true);
    ASSERT_FALSE(r);
    // The error prefix names the kind of file that failed: the frame, its companion, or a sidecar.
    EXPECT_TRUE(r.error().message().starts_with(c.error)) << r.error().message();
    auto names = namesIn(dest);
    names.erase(c.blocked);
    // Once the blocker is set aside, only the files copied before it remain. This fixes the order
    // as main, companion, long sidecar, short sidecar.
    EXPECT_EQ(names, c.copied);  // and no temporary file
    // No event is sent for the frame, because its event comes only after all of its files are
    // copied.
    EXPECT_TRUE(events().empty());
  }
}

TEST_F(Export, RefusesAFramesOwnFolderHoweverItIsReached) {
  stdfs::create_symlink(src.path(), out.file("link"));
  // Four spellings of the same folder: plain, with a trailing slash, through a link, and via "..".
  // All of them must be refused.
  for (const std::string& dest : {src.path(), src.path() + "/", out.file("link"),
                                  src.path() + "/../" + stdfs::path(src.path()).filename().string()}) {
    SCOPED_TRACE(dest);
    auto before = namesIn(src.path());
    auto r = app->ExportFiles({src.file("IMG_0003.NEF"), src.file("IMG_0001.CR2")}, dest, true);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), kRefusal);
    // Nothing was written into src, not even the first frame, IMG_0003.NEF.
    EXPECT_EQ(namesIn(src.path()), before);
    EXPECT_TRUE(events().empty());
  }
  // A new subfolder of the open folder is another folder: created, and the export runs.
  ASSERT_TRUE(app->ExportFiles({src.file("IMG_0003.NEF")}, src.file("export/picks"), false));
  EXPECT_EQ(readFile(src.file("export/picks/IMG_0003.NEF")), "lone raw");
}

TEST_F(Export, ReplacesAnExistingFileKeepingItsPermissions) {
  // The old file is longer than the new content, so the final check also shows the old tail was
  // cut off.
  writeFile(out.file("IMG_0002.JPG"), "an older and longer export of the same frame");
  ::chmod(out.file("IMG_0002.JPG").c_str(), 0640);
  ASSERT_TRUE(app->ExportFiles({src.file("IMG_0002.JPG")}, out.path(), false));
  EXPECT_EQ(readFile(out.file("IMG_0002.JPG")), "jpeg bytes");
  struct stat st {};
  ASSERT_EQ(::stat(out.file("IMG_0002.JPG").c_str(), &st), 0);
  // The mask 07777 also covers the setuid, setgid and sticky bits.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // No temporary file is left beside the replaced one.
  EXPECT_EQ(namesIn(out.path()), std::set<std::string>{"IMG_0002.JPG"});
}

TEST_F(Export, StopsAtTheFirstFrameThatCannotBeRead) {
  // The directory opens, but reading it fails with "is a directory".
  stdfs::create_directory(src.file("IMG_0009.JPG"));  // opens, but reading fails part way
  struct Case {
    std::string second;
    std::string error;
  } cases[] = {
      {"IMG_0008.JPG",
       "failed to copy IMG_0008.JPG: open " + src.file("IMG_0008.JPG") + ": no such file or directory"},
      {"IMG_0009.JPG", "failed to copy IMG_0009.JPG: read " + src.file("IMG_0009.JPG") + ": is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.second);
    std::string dest = out.file(c.second);
    shell.events.clear();
    auto r = app->ExportFiles({src.file("IMG_0002.JPG"), src.file(c.second), src.file("IMG_0003.NEF")}, dest,
                              false);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), c.error);
    // The first frame's copy stays in place. The export stops at the second frame, and the third
    // is never tried.
    EXPECT_EQ(namesIn(dest), std::set<std::string>{"IMG_0002.JPG"});  // no temporary file left
    // Only the first frame completed, so only its event was sent.
    EXPECT_EQ(events(), std::vector<std::string>{progress(1, 3, "IMG_0002.JPG")});
  }
}

TEST_F(Export, DestinationProblems) {
  // A regular file, used below as a destination and as a parent of one.
  writeFile(out.file("file"), "x");
  struct Case {
    std::vector<std::string> paths;
    std::string dest;
    std::string error;
  } cases[] = {
      {{src.file("IMG_0002.JPG")},
       out.file("file"),
       "failed to validate export destination: mkdir " + out.file("file") + ": not a directory"},
      {{src.file("IMG_0002.JPG")},
       out.file("file/sub"),
       "failed to validate export destination: mkdir " + out.file("file") + ": not a directory"},
      {{src.file("gone/IMG_0002.JPG")},
       out.file("new"),
       "failed to validate export destination: stat " + src.file("gone") + ": no such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dest);
    // Each case fails during the destination check, before any frame is copied.
    auto r = app->ExportFiles(c.paths, c.dest, true);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), c.error);
  }
  // The destination is created even when the check then fails.
  EXPECT_TRUE(stdfs::is_directory(out.file("new")));
  // The failed check left the new folder empty.
  EXPECT_TRUE(namesIn(out.file("new")).empty());

  // Nothing to export: the folder is made, nothing else happens.
  ASSERT_TRUE(app->ExportFiles({}, out.file("empty/deeper"), true));
  // All missing parents of the destination are made.
  EXPECT_TRUE(stdfs::is_directory(out.file("empty/deeper")));
  EXPECT_TRUE(events().empty());
}

TEST(CopyFile, StreamsLargeFilesAndPseudoFiles) {
  TempFolder dir;
  // The size is 3 MiB plus 17 bytes, so it is not a multiple of any power-of-two buffer. The
  // i*131%251 pattern varies the bytes, so a chunk copied to the wrong place would not match.
  std::string big(3 * 1024 * 1024 + 17, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 131 % 251);
  writeFile(dir.file("big.raw"), big);
  ASSERT_TRUE(copyFile(dir.file("big.raw"), dir.file("copy.raw")));
  EXPECT_EQ(readFile(dir.file("copy.raw")), big);

  // procfs reports size 0; the kernel's copy then moves nothing and the
  // read/write loop must take over.
  ASSERT_TRUE(copyFile("/proc/version", dir.file("version")));
  // The copy must match what reading the pseudo-file gives.
  EXPECT_EQ(readFile(dir.file("version")), readFile("/proc/version"));
  EXPECT_FALSE(readFile(dir.file("version")).empty());

  writeFile(dir.file("empty"), "");
  // A zero-length source gives a zero-length copy, not an error.
  ASSERT_TRUE(copyFile(dir.file("empty"), dir.file("empty.copy")));
  EXPECT_EQ(readFile(dir.file("empty.copy")), "");
}

TEST(FindXMPSidecars, LongFormFirstThenShortForm) {
  TempFolder dir;
  writeFile(dir.file("a.CR2.xmp"), "");
  writeFile(dir.file("a.xmp"), "");
  writeFile(dir.file("b.xmp"), "");
  writeFile(dir.file("noext.xmp"), "");
  // For a.CR2 the long form a.CR2.xmp comes first, then the short form a.xmp.
  EXPECT_EQ(findXMPSidecars(dir.file("a.CR2")),
            (std::vector<std::string>{dir.file("a.CR2.xmp"), dir.file("a.xmp")}));
  EXPECT_EQ(findXMPSidecars(dir.file("b.jpg")), std::vector<std::string>{dir.file("b.xmp")});
  // With no extension, both forms name noext.xmp, and it is listed once.
  EXPECT_EQ(findXMPSidecars(dir.file("noext")), std::vector<std::string>{dir.file("noext.xmp")});
  // Only existing sidecars are returned, so a frame without any gets an empty list.
  EXPECT_TRUE(findXMPSidecars(dir.file("c.jpg")).empty());
}

}  // namespace
}  // namespace brivanto::app
