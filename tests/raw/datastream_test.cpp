// SPDX-License-Identifier: GPL-3.0-or-later
// LibRaw's datastream over a descriptor must read as LibRaw's own stdio
// stream does: the same calls on the same file give the same answers.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/raw/libraw/fd_datastream.h"
#include "testsupport/temp_folder.h"

namespace brivanto::raw::detail {
namespace {

using testsupport::TempFolder;
using testsupport::writeFile;

// One call on both streams; what each answered, as text.
struct Step {
  // Each step holds the same call on a stdio stream and on the descriptor stream, with both
  // answers turned into text so a mismatch prints both.
  const char* what;
  std::string (*onStdio)(std::FILE*);
  std::string (*onStream)(FdDatastream&);
};

// Returns the count of whole items read and their bytes. For example, 3×2 with four bytes left
// gives "1:GHI". The extra buffer byte keeps a zero-size request valid.
std::string readItems(std::FILE* f, std::size_t size, std::size_t n) {
  std::vector<char> buf(size * n + 1, '\0');
  std::size_t got = std::fread(buf.data(), size, n, f);
  return std::to_string(got) + ":" + std::string(buf.data(), got * size);
}
std::string readItems(FdDatastream& s, std::size_t size, std::size_t n) {
  std::vector<char> buf(size * n + 1, '\0');
  int got = s.read(buf.data(), size, n);
  return std::to_string(got) + ":" + std::string(buf.data(), static_cast<std::size_t>(got) * size);
}
// Reads with an 8-byte buffer, so at most seven characters come back; a null result becomes
// "null".
template <typename Gets>
std::string line(Gets gets) {
  char buf[8];
  char* r = gets(buf, static_cast<int>(sizeof buf));
  return r == nullptr ? "null" : std::string(r);
}

// The steps share one position on each stream. Both streams read 12, then 3.5, and stop at 7
// before the newline. The next line read returns just "\n", then "line tw", then 'o' (111).
// Seeking to end−4 lands at 31 ("GHIJ"). After that, EOF shows up as -1, "null" and -1, until a
// seek clears it. Seeking from 2 by +3 reaches 5, and the last read gives "3:.5\nlin".
TEST(FdDatastream, ReadsAsStdioDoes) {
  TempFolder dir;
  const std::string path = dir.file("data");
  const std::string content = "12  3.5\nline two is long\nABCDEFGHIJ";
  writeFile(path, content);
  std::FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  FdDatastream stream(fd);
  ::close(fd);  // the stream keeps its own duplicate
  ASSERT_TRUE(stream.valid());
  // The size comes from the descriptor, not from reading: 35 bytes.
  EXPECT_EQ(stream.size(), static_cast<INT64>(content.size()));

  const Step steps[] = {
      {"scan an integer",
       [](std::FILE* f) { int v = 0; int n = std::fscanf(f, "%d", &v); return std::to_string(n) + "/" + std::to_string(v); },
       [](FdDatastream& s) { int v = 0; int n = s.scanf_one("%d", &v); return std::to_string(n) + "/" + std::to_string(v); }},
      {"scan a float",
       [](std::FILE* f) { float v = 0; int n = std::fscanf(f, "%f", &v); return std::to_string(n) + "/" + std::to_string(v); },
       [](FdDatastream& s) { float v = 0; int n = s.scanf_one("%f", &v); return std::to_string(n) + "/" + std::to_string(v); }},
      {"the delimiter stays", [](std::FILE* f) { return std::to_string(std::ftell(f)); },
       [](FdDatastream& s) { return std::to_string(s.tell()); }},
      {"rest of a line", [](std::FILE* f) { return line([f](char* b, int n) { return std::fgets(b, n, f); }); },
       [](FdDatastream& s) { return line([&s](char* b, int n) { return s.gets(b, n); }); }},
      {"a line longer than the buffer", [](std::FILE* f) { return line([f](char* b, int n) { return std::fgets(b, n, f); }); },
       [](FdDatastream& s) { return line([&s](char* b, int n) { return s.gets(b, n); }); }},
      {"one character", [](std::FILE* f) { return std::to_string(std::fgetc(f)); },
       [](FdDatastream& s) { return std::to_string(s.get_char()); }},
      {"seek from the end", [](std::FILE* f) { return std::to_string(::fseeko(f, -4, SEEK_END)) + "@" + std::to_string(std::ftell(f)); },
       [](FdDatastream& s) { return std::to_string(s.seek(-4, SEEK_END)) + "@" + std::to_string(s.tell()); }},
      {"items up to the end", [](std::FILE* f) { return readItems(f, 3, 2); },
       [](FdDatastream& s) { return readItems(s, 3, 2); }},
      {"at the end", [](std::FILE* f) { return std::to_string(std::feof(f) != 0); },
       [](FdDatastream& s) { return std::to_string(s.eof() != 0); }},
      {"a character past the end", [](std::FILE* f) { return std::to_string(std::fgetc(f)); },
       [](FdDatastream& s) { return std::to_string(s.get_char()); }},
      {"a line past the end", [](std::FILE* f) { return line([f](char* b, int n) { return std::fgets(b, n, f); }); },
       [](FdDatastream& s) { return line([&s](char* b, int n) { return s.gets(b, n); }); }},
      {"scan past the end",
       [](std::FILE* f) { int v = 0; return std::to_string(std::fscanf(f, "%d", &v)); },
       [](FdDatastream& s) { int v = 0; return std::to_string(s.scanf_one("%d", &v)); }},
      {"seek back clears the end", [](std::FILE* f) { ::fseeko(f, 2, SEEK_SET); return std::to_string(std::feof(f) != 0); },
       [](FdDatastream& s) { s.seek(2, SEEK_SET); return std::to_string(s.eof() != 0); }},
      {"seek forward from here", [](std::FILE* f) { return std::to_string(::fseeko(f, 3, SEEK_CUR)) + "@" + std::to_string(std::ftell(f)); },
       [](FdDatastream& s) { return std::to_string(s.seek(3, SEEK_CUR)) + "@" + std::to_string(s.tell()); }},
      {"items", [](std::FILE* f) { return readItems(f, 2, 3); }, [](FdDatastream& s) { return readItems(s, 2, 3); }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    // The two calls act on separate streams, so their order of evaluation cannot change either
    // answer.
    EXPECT_EQ(step.onStream(stream), step.onStdio(f));
  }
  std::fclose(f);
}

TEST(FdDatastream, WithoutAFileIsNotValid) {
  // A negative descriptor must give a stream that reports itself not valid.
  FdDatastream stream(-1);
  EXPECT_FALSE(stream.valid());
}

}  // namespace
}  // namespace brivanto::raw::detail
