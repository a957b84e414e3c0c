#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "support/fs.h"
#include "testsupport/temp_folder.h"

namespace brivanto::fs {
namespace {

using testsupport::TempFolder;

mode_t modeOf(const std::string& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 07777;
}

TEST(FsTest, AtomicWriteCreatesWithModeAndKeepsAnExistingMode) {
  TempFolder dir;
  mode_t old = ::umask(022);
  std::string a = dir.path() + "/a.xmp";
  ASSERT_TRUE(writeFileAtomic(a, "one", 0644));
  EXPECT_EQ(*readFile(a), "one");
  EXPECT_EQ(modeOf(a), 0644u);

  ASSERT_EQ(::chmod(a.c_str(), 0600), 0);
  ASSERT_TRUE(writeFileAtomic(a, "two", 0644));
  EXPECT_EQ(*readFile(a), "two");
  EXPECT_EQ(modeOf(a), 0600u);

  // Nothing but the target is left in the folder.
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
  ::umask(old);
}

TEST(FsTest, AtomicWriteFailureLeavesNoTraceAndNamesTheProblem) {
  TempFolder dir;
  auto r = writeFileAtomic(dir.path() + "/missing/a.xmp", "x", 0644);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().isNotExist());
  EXPECT_NE(r.error().message().find("no such file or directory"), std::string::npos);

  // A folder where the file should be: the rename fails, the temp file goes.
  std::filesystem::create_directory(dir.path() + "/taken");
  ASSERT_FALSE(writeFileAtomic(dir.path() + "/taken", "x", 0644));
  auto it = std::filesystem::directory_iterator(dir.path());
  EXPECT_EQ(std::distance(begin(it), end(it)), 1);
}

TEST(FsTest, ReadersSeeTheOldOrTheNewContentNeverAPart) {
  TempFolder dir;
  std::string p = dir.path() + "/big.xmp";
  const std::string first(1 << 20, 'a'), second(1 << 19, 'b');
  ASSERT_TRUE(writeFileAtomic(p, first, 0644));
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0}, reads{0};
  std::thread reader([&] {
    while (!stop) {
      auto r = readFile(p);
      if (!r || (*r != first && *r != second)) ++torn;
      ++reads;
    }
  });
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(writeFileAtomic(p, i % 2 ? first : second, 0644));
  while (reads < 10) std::this_thread::yield();
  stop = true;
  reader.join();
  EXPECT_EQ(torn.load(), 0);
}

TEST(FsTest, PathsCleanAndJoinLikeGo) {
  struct Case {
    std::string in, out;
  } cases[] = {{"", "."},
               {"/", "/"},
               {"a//b/./c/..", "a/b"},
               {"/../x", "/x"},
               {"../../a", "../../a"},
               {"/p/IMG.CR2/", "/p/IMG.CR2"},
               {"a/..", "."}};
  for (const auto& c : cases) EXPECT_EQ(cleanPath(c.in), c.out) << c.in;
  EXPECT_EQ(joinPath("/p/", "IMG_0001.xmp"), "/p/IMG_0001.xmp");
  EXPECT_EQ(joinPath("", "IMG_0001.xmp"), "IMG_0001.xmp");
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(*absPath("x/../y"), std::string(cwd) + "/y");
}

TEST(FsTest, MkdirAllCreatesParentsAndAcceptsAnExistingFolder) {
  TempFolder dir;
  ASSERT_TRUE(mkdirAll(dir.path() + "/a/b/c", 0755));
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() + "/a/b/c"));
  EXPECT_TRUE(mkdirAll(dir.path() + "/a/b", 0755));
  ASSERT_TRUE(writeFileAtomic(dir.path() + "/file", "x", 0644));
  auto r = mkdirAll(dir.path() + "/file/sub", 0755);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message().find("not a directory"), std::string::npos);
}

}  // namespace
}  // namespace brivanto::fs
