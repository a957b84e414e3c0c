// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/browser/folders.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "testsupport/temp_folder.h"

namespace brivanto::shell::browser {
namespace {

using testsupport::TempFolder;

// The fixture mixes visible folders, a hidden ".cache", a regular file, a symlink to a folder, a
// symlink to a file and a dangling symlink. The expected list keeps only entries that resolve to
// folders and whose names do not start with a dot, sorted by bytes: digits, then capitals, then
// lowercase, then the multibyte Cyrillic name.
TEST(ListFolders, SortedVisibleFoldersOnly) {
  TempFolder dir;
  for (auto name : {"b", "A", "a", ".cache", "Ёлка", "2024-05-01"})
    std::filesystem::create_directory(dir.path() + "/" + name);
  std::ofstream(dir.path() + "/photo.jpg") << "x";
  std::filesystem::create_directory_symlink(dir.path() + "/a", dir.path() + "/link-to-a");
  std::filesystem::create_symlink(dir.path() + "/photo.jpg", dir.path() + "/link-to-photo");
  std::filesystem::create_symlink(dir.path() + "/gone", dir.path() + "/dangling");

  // The trailing slash is passed in on purpose, and Path comes back without it.
  auto listing = listFolders(dir.path() + "/");
  ASSERT_TRUE(listing) << listing.error().message();
  EXPECT_EQ(listing->Path, dir.path());
  // Parent is the parent of the cleaned path, not of the string as given.
  EXPECT_EQ(listing->Parent, std::filesystem::path(dir.path()).parent_path().string());
  EXPECT_EQ(listing->Folders, (std::vector<std::string>{"2024-05-01", "A", "a", "b", "link-to-a", "Ёлка"}));

  // The symlink target "a" has no subfolders, and that gives an empty list rather than an error.
  auto empty = listFolders(dir.path() + "/a");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->Folders.empty());
  EXPECT_EQ(empty->Parent, dir.path());
}

TEST(ListFolders, RootAndTopLevel) {
  // "/" has no parent, so Parent is the empty string.
  auto root = listFolders("/");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->Path, "/");
  EXPECT_EQ(root->Parent, "");
  // The ".." step is removed, so both Path and Parent come out as plain absolute paths.
  auto tmp = listFolders("/tmp/../tmp");
  ASSERT_TRUE(tmp);
  EXPECT_EQ(tmp->Path, "/tmp");
  EXPECT_EQ(tmp->Parent, "/");
}

// Failures from the file system read "list folders: open <path>: <lowercase reason>". Empty and
// relative paths get their own messages, and the relative path is quoted.
TEST(ListFolders, Errors) {
  TempFolder dir;
  std::ofstream(dir.path() + "/file") << "x";
  struct Case {
    std::string path, want;
  } cases[] = {
      {dir.path() + "/missing", "list folders: open " + dir.path() + "/missing: no such file or directory"},
      {dir.path() + "/file", "list folders: open " + dir.path() + "/file: not a directory"},
      {"", "list folders: path is empty"},
      {"photos/may", "list folders: not an absolute path: \"photos/may\""},
  };
  // The loop uses ASSERT_FALSE so the test stops before it reads error() from a result that holds
  // a value.
  for (const auto& c : cases) {
    auto r = listFolders(c.path);
    ASSERT_FALSE(r) << c.path;
    EXPECT_EQ(r.error().message(), c.want);
  }
}

TEST(MakeFolder, ValidatesTheNameAndReportsFailures) {
  TempFolder dir;
  std::filesystem::create_directory(dir.path() + "/Taken");
  // The NUL case builds its name with an explicit length of 3, because a plain literal would end
  // at the NUL byte.
  struct Case {
    std::string parent, name, want;
  } cases[] = {
      {dir.path(), "", "create folder: folder name is empty"},
      {dir.path(), ".", "create folder: invalid folder name \".\""},
      {dir.path(), "..", "create folder: invalid folder name \"..\""},
      {dir.path(), "a/b", "create folder: folder name must not contain \"/\": \"a/b\""},
      {dir.path(), std::string("a\0b", 3), "create folder: folder name must not contain a NUL byte"},
      {dir.path(), "Taken", "create folder: mkdir " + dir.path() + "/Taken: file exists"},
      {dir.path() + "/missing", "New",
       "create folder: mkdir " + dir.path() + "/missing/New: no such file or directory"},
      {"relative", "New", "create folder: not an absolute path: \"relative\""},
  };
  for (const auto& c : cases) {
    auto r = makeFolder(c.parent, c.name);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().message(), c.want);
  }
  // After every rejected call the folder still holds only "Taken", so no failed call left anything
  // behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

  // A parent with a trailing slash and a name with a space and Cyrillic letters are joined with a
  // single slash.
  auto made = makeFolder(dir.path() + "/", "Отбор 2024");
  ASSERT_TRUE(made) << made.error().message();
  EXPECT_EQ(*made, dir.path() + "/Отбор 2024");
  EXPECT_TRUE(std::filesystem::is_directory(*made));
}

TEST(ExistingFolder, CleansAndChecks) {
  TempFolder dir;
  std::ofstream(dir.path() + "/file") << "x";
  // Repeated slashes and "." are cleaned away, and these errors carry only the "stat" prefix.
  EXPECT_EQ(existingFolder(dir.path() + "//./").value(), dir.path());
  EXPECT_EQ(existingFolder(dir.path() + "/file").error().message(),
            "stat " + dir.path() + "/file: not a directory");
  EXPECT_EQ(existingFolder(dir.path() + "/no").error().message(),
            "stat " + dir.path() + "/no: no such file or directory");
}

}  // namespace
}  // namespace brivanto::shell::browser
