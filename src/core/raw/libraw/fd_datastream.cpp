// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/raw/libraw/fd_datastream.h"

#include <fcntl.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string>

namespace brivanto::raw::detail {

namespace {

int duplicate(int fd) {
  return fd < 0 ? -1 : ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

}  // namespace

FdDatastream::FdDatastream(int fd) : file_(duplicate(fd)), reader_(file_.get()) {}

void FdDatastream::requireFile() const {
  // LibRaw's own streams throw this when used without a file.
  if (file_.get() < 0) throw LIBRAW_EXCEPTION_IO_CORRUPT;
}

int FdDatastream::read(void* ptr, size_t size, size_t nmemb) {
  requireFile();
  if (size == 0 || nmemb == 0) return 0;
  if (nmemb > SIZE_MAX / size) nmemb = SIZE_MAX / size;
  const std::int64_t got = reader_.read(ptr, size * nmemb);
  if (got < 0) return 0;
  const auto whole = static_cast<std::size_t>(got) / size;
  if (whole < nmemb) eof_ = true;
  // Like fread, a partial last item still moves the position past it.
  return static_cast<int>(whole);
}

int FdDatastream::seek(INT64 offset, int whence) {
  requireFile();
  INT64 base = 0;
  if (whence == SEEK_CUR) {
    base = static_cast<INT64>(reader_.position());
  } else if (whence == SEEK_END) {
    base = static_cast<INT64>(reader_.size());
  } else if (whence != SEEK_SET) {
    return -1;
  }
  if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0) return -1;
  reader_.seek(static_cast<std::uint64_t>(base + offset));
  eof_ = false;
  return 0;
}

INT64 FdDatastream::tell() {
  requireFile();
  return static_cast<INT64>(reader_.position());
}

int FdDatastream::get_char() {
  requireFile();
  unsigned char c = 0;
  if (reader_.read(&c, 1) != 1) {
    eof_ = true;
    return EOF;
  }
  return c;
}

char* FdDatastream::gets(char* str, int size) {
  requireFile();
  if (size <= 0) return nullptr;
  int n = 0;
  while (n < size - 1) {
    int c = get_char();
    if (c == EOF) break;
    str[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  if (n == 0) return nullptr;
  str[n] = '\0';
  return str;
}

int FdDatastream::scanf_one(const char* fmt, void* val) {
  requireFile();
  // LibRaw asks for one number ("%d", "%f"): white space, then the token up
  // to the next white space, as fscanf would take it.
  int c = get_char();
  while (c != EOF && std::isspace(c)) c = get_char();
  if (c == EOF) return EOF;
  std::string token;
  while (c != EOF && !std::isspace(c) && token.size() < 64) {
    token += static_cast<char>(c);
    c = get_char();
  }
  if (c != EOF) reader_.seek(reader_.position() - 1);  // the delimiter stays unread
  return std::sscanf(token.c_str(), fmt, val);
}

int FdDatastream::eof() {
  requireFile();
  return eof_ ? 1 : 0;
}

}  // namespace brivanto::raw::detail
