// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "support/fs.h"
#include "testsupport/temp_folder.h"

namespace brivanto::fs {
namespace {

using testsupport::TempFolder;

// Keeps only the permission, setuid, setgid and sticky bits (mask 07777) and drops the file-type
// bits, so results compare directly with values such as 0644.
mode_t modeOf(const std::string& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 07777;
}

// A new file gets the requested mode filtered by the umask, and umask 022 leaves 0644 unchanged.
// Rewriting an existing file keeps the mode it already had, here the 0600 set by chmod.
TEST(FsTest, AtomicWriteCreatesWithModeAndKeepsAnExistingMode) {
  TempFolder dir;
  // The umask is pinned so that the expected 0644 does not depend on the environment. The previous
  // umask is restored at the end of the test.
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
  // is_regular_file() converts to 0 or 1, so this counts regular files. A temporary file left
  // behind by either write would push the count above one.
  for (auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
  ::umask(old);
}

// Writing into a folder that does not exist fails with a not-exist error whose text reads like the
// system's. Writing onto an existing directory fails at the rename step instead.
TEST(FsTest, AtomicWriteFailureLeavesNoTraceAndNamesTheProblem) {
  TempFolder dir;
  auto r = writeFileAtomic(dir.path() + "/missing/a.xmp", "x", 0644);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().isNotExist());
  EXPECT_NE(r.error().message().find("no such file or directory"), std::string::npos);

  // A folder where the file should be: the rename fails, the temp file goes.
  std::filesystem::create_directory(dir.path() + "/taken");
  auto taken = writeFileAtomic(dir.path() + "/taken", "x", 0644);
  ASSERT_FALSE(taken);
  // The message names the file being saved, not the temporary one.
  EXPECT_EQ(taken.error().message(), "rename " + dir.path() + "/taken: is a directory");
  auto it = std::filesystem::directory_iterator(dir.path());
  // Every entry is counted here, not only regular files. The single allowed entry is the "taken"
  // directory itself.
  EXPECT_EQ(std::distance(begin(it), end(it)), 1);
}

// The temporary file of a name at the 255-byte limit must itself fit.
TEST(FsTest, AtomicWriteOfALongNameAndItsTemporaryName) {
  TempFolder dir;
  // Each length includes the ".xmp" suffix, so 255 puts the final name at the usual name limit. A
  // temporary name built by adding to it would exceed that limit unless it is shortened. Writing
  // twice covers both creating the file and replacing it.
  for (std::size_t length : {240u, 250u, 255u}) {
    SCOPED_TRACE(length);
    std::string name = std::string(length - 4, 'n') + ".xmp";
    std::string path = dir.path() + "/" + name;
    ASSERT_TRUE(writeFileAtomic(path, "x", 0644));
    ASSERT_TRUE(writeFileAtomic(path, "yz", 0644));
    EXPECT_EQ(*readFile(path), "yz");
    // Each file is removed so that the folder must end up empty; any entry still there would be a
    // leftover temporary file.
    std::filesystem::remove(path);
  }
  auto it = std::filesystem::directory_iterator(dir.path());
  EXPECT_EQ(std::distance(begin(it), end(it)), 0);

  // Cut at a character boundary, never beyond 255 bytes.
  std::string cyrillic;
  // Each "ж" takes two bytes in UTF-8, so 126 of them plus ".x" make a 254-byte name whose cut
  // must fall between byte pairs.
  for (int i = 0; i < 126; ++i) cyrillic += "ж";
  for (const std::string& name : {std::string(255, 'a'), cyrillic + ".x", std::string("short")}) {
    // The path keeps its folder "/p/", and the last element becomes the "." prefix, the possibly
    // shortened name and the 12-byte suffix.
    std::string tmp = temporarySibling("/p/" + name, ".", ".12345-6.tmp");
    // substr(3) drops "/p/" and leaves only the temporary file's name.
    std::string tmpName = tmp.substr(3);
    EXPECT_TRUE(tmp.starts_with("/p/.")) << tmp;
    EXPECT_TRUE(tmp.ends_with(".12345-6.tmp")) << tmp;
    EXPECT_LE(tmpName.size(), 255u);
    // Removing the one-byte prefix and the 12-byte suffix recovers the part of the original name
    // that was kept. For the 255-byte name of 'a's, at most 255 - 13 = 242 bytes can stay.
    std::string kept = tmpName.substr(1, tmpName.size() - 1 - 12);
    EXPECT_TRUE(name.starts_with(kept));
    // A name of up to 242 bytes fits together with the 13 added bytes, so it must be kept whole;
    // "short" is such a case.
    if (name.size() + 13 <= 255) {
      EXPECT_EQ(kept, name);
    }
    // UTF-8 continuation bytes match 10xxxxxx, so the byte just after the kept part must not be
    // one, or the cut split a character. When the whole name is kept, name[kept.size()] reads the
    // string's terminating null, which passes.
    EXPECT_NE(static_cast<unsigned char>(name[kept.size()]) & 0xC0, 0x80u) << "cut inside a character";
  }
}

// Writing through a symbolic link changes the file it points to and leaves the link in place. This
// holds for relative, absolute and chained links, and for a link whose target does not exist yet.
TEST(FsTest, AtomicWriteThroughASymbolicLinkReplacesItsTarget) {
  TempFolder dir;
  std::filesystem::create_directories(dir.path() + "/real");
  std::filesystem::create_directories(dir.path() + "/links");
  std::string target = dir.path() + "/real/a.xmp";
  struct Case {
    const char* title;
    std::string link;
    std::string pointsTo;
  } cases[] = {
      {"relative link to an existing file", dir.path() + "/links/rel.xmp", "../real/a.xmp"},
      {"absolute link", dir.path() + "/links/abs.xmp", target},
      {"link to a link", dir.path() + "/links/chain.xmp", "rel.xmp"},
      {"link to nothing yet", dir.path() + "/links/new.xmp", "../real/b.xmp"},
  };
  // The target must exist before the first three links are followed to it.
  ASSERT_TRUE(writeFileAtomic(target, "old", 0644));
  // The cases run in order: "link to a link" points at rel.xmp, which the first case created. The
  // last case points at b.xmp, which only its write creates.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    ASSERT_EQ(::symlink(c.pointsTo.c_str(), c.link.c_str()), 0);
    ASSERT_TRUE(writeFileAtomic(c.link, c.title, 0644));
    EXPECT_TRUE(std::filesystem::is_symlink(c.link));
    EXPECT_EQ(*readFile(c.link), c.title);
  }
  // The write through the dangling link created the file it named, in the real folder.
  EXPECT_EQ(*readFile(dir.path() + "/real/b.xmp"), "link to nothing yet");
  // No temporary file left on either side.
  for (const char* sub : {"/real", "/links"}) {
    for (auto& e : std::filesystem::directory_iterator(dir.path() + sub)) {
      EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
    }
  }
}

// A FIFO, a device or a socket would block a reader forever or never end:
// they are refused before any byte is read. (Before the check, the FIFO
// case hung this test.)
TEST(FsTest, ReadingRefusesWhatIsNotARegularFile) {
  TempFolder dir;
  std::string fifo = dir.file("pipe.xmp");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  std::string socketPath = dir.file("sock.xmp");
  // A listening Unix socket is bound inside the folder. The expected messages show it failing at
  // "open", while the FIFO, the device and the directory are refused at "read".
  int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // sun_path has a fixed size, and the path plus its terminating null must fit before strcpy
  // copies it.
  ASSERT_LT(socketPath.size(), sizeof addr.sun_path);
  std::strcpy(addr.sun_path, socketPath.c_str());
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(sock, 1), 0);

  struct Case {
    std::string path;
    std::string error;
  } cases[] = {
      {fifo, "read " + fifo + ": not a regular file"},
      {"/dev/zero", "read /dev/zero: not a regular file"},
      {socketPath, "open " + socketPath + ": no such device or address"},
      {dir.path(), "read " + dir.path() + ": is a directory"},
  };
  for (const Case& c : cases) {
    auto r = readFile(c.path);
    ASSERT_FALSE(r) << c.path;
    EXPECT_EQ(r.error().message(), c.error);
  }
  ::close(sock);

  // A regular file has no size limit and reads whole.
  std::string big(3 << 20, 'x');
  ASSERT_TRUE(writeFileAtomic(dir.file("big"), big, 0644));
  EXPECT_EQ(*readFile(dir.file("big")), big);
}

// A reader thread reads in a loop while the main thread alternates between a 1 MiB and a 512 KiB
// content. Any failed read, or any content equal to neither, counts as torn.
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
  // i % 2 picks first for odd i and second for even i. The first write therefore replaces the
  // initial content with second, and the last (i = 39) leaves first.
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(writeFileAtomic(p, i % 2 ? first : second, 0644));
  while (reads < 10) std::this_thread::yield();
  stop = true;
  reader.join();
  EXPECT_EQ(torn.load(), 0);
}

// Empty input becomes "." and repeated slashes and "." elements collapse. A ".." at the root stays
// at the root, leading ".." of a relative path are kept, and a trailing slash is dropped.
TEST(FsTest, PathsCleanAndJoinLexically) {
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
  // With an empty folder the result is the name alone, without a leading slash.
  EXPECT_EQ(joinPath("", "IMG_0001.xmp"), "IMG_0001.xmp");
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  // The working directory is joined with the relative path and the result is cleaned: cwd +
  // "/x/../y" becomes cwd + "/y".
  EXPECT_EQ(*absPath("x/../y"), std::string(cwd) + "/y");
}

// The folder keeps its trailing slash, and the extension starts at the last dot of the name. A
// name that starts with a dot is all extension with an empty stem, and a dot in the folder does
// not count.
TEST(FsTest, SplitPathNamesFolderStemAndExtension) {
  struct Case {
    std::string_view path, folder, name, stem, extension;
  } cases[] = {
      {"/p/IMG_0042.CR2", "/p/", "IMG_0042.CR2", "IMG_0042", ".CR2"},
      {"/p/README", "/p/", "README", "README", ""},
      {"/p/.hidden", "/p/", ".hidden", "", ".hidden"},
      {"/p/archive.tar.gz", "/p/", "archive.tar.gz", "archive.tar", ".gz"},
      {"IMG.jpg", "", "IMG.jpg", "IMG", ".jpg"},
      {"/p.d/x", "/p.d/", "x", "x", ""},
  };
  for (const Case& c : cases) {
    PathParts p = splitPath(c.path);
    EXPECT_EQ(p.folder, c.folder) << c.path;
    EXPECT_EQ(p.name, c.name) << c.path;
    EXPECT_EQ(p.stem, c.stem) << c.path;
    EXPECT_EQ(p.extension, c.extension) << c.path;
  }
}

// Intermediate folders are created and an existing folder is accepted. A path element that is a
// file makes the call fail with the system's "not a directory" text.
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

namespace brivanto::fs {
namespace {

// The rules each writer passes: a new file's mode, durability, and whether a
// link is written through or replaced; a failing writer leaves no trace.
TEST(ReplaceFileTest, CallersRules) {
  TempFolder dir;
  // Umask 027 clears group write and every bit for others. Both 0666 and 0644 become 0640, while
  // 0600 stays 0600.
  mode_t old = ::umask(027);
  struct Case {
    const char* title;
    ReplaceRules rules;
    mode_t wantNewMode;
  } cases[] = {
      {"cache file", {.newFileMode = 0666}, 0640},
      {"rendering", {.newFileMode = 0644}, 0640},
      {"durable, in place", {.newFileMode = 0600, .durable = true, .inPlace = true}, 0600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // Each case writes its own file, named by its title.
    std::string path = dir.path() + "/" + c.title;
    ASSERT_TRUE(replaceFile(path, c.rules, "one"));
    EXPECT_EQ(*readFile(path), "one");
    EXPECT_EQ(modeOf(path), c.wantNewMode);
    // A replaced file keeps its own bits.
    ASSERT_EQ(::chmod(path.c_str(), 0604), 0);
    ASSERT_TRUE(replaceFile(path, c.rules, "two"));
    EXPECT_EQ(*readFile(path), "two");
    EXPECT_EQ(modeOf(path), 0604u);

    // A writer that fails: its error, the old content, no temporary file.
    auto r = replaceFile(path, c.rules, [](int fd) -> Result<void> {
      if (::write(fd, "partial", 7) != 7) return fail("short write");
      return fail("writer gave up");
    });
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "writer gave up");
    EXPECT_EQ(*readFile(path), "two");
  }
  ::umask(old);
  // The umask has already been restored; this scans for ".tmp" names left by the three failing
  // writers.
  for (auto& e : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
  }

  // Not in place: a link at the path is itself replaced by the new file.
  ASSERT_TRUE(replaceFile(dir.path() + "/target", {}, "target"));
  ASSERT_EQ(::symlink("target", (dir.path() + "/link").c_str()), 0);
  // Without inPlace the link itself is swapped for a regular file, and the file it pointed to
  // keeps its content. This is the opposite of writeFileAtomic, which writes through links.
  ASSERT_TRUE(replaceFile(dir.path() + "/link", {}, "copy"));
  EXPECT_FALSE(std::filesystem::is_symlink(dir.path() + "/link"));
  EXPECT_EQ(*readFile(dir.path() + "/target"), "target");
  EXPECT_EQ(*readFile(dir.path() + "/link"), "copy");
}

}  // namespace
}  // namespace brivanto::fs
