// SPDX-License-Identifier: GPL-3.0-or-later
// LibRaw's input from a descriptor the caller opened (fs::openRegularFile),
// read through a buffered positioned reader, which needs the fewest system
// calls for the many small reads of identification. LibRaw's open by name
// would block on a FIFO. No file name is given to LibRaw, so it opens no
// other file beside this one.
#pragma once

#include <libraw/libraw.h>

#include "support/file_reader.h"
#include "support/fs.h"

namespace brivanto::raw::detail {

class FdDatastream : public LibRaw_abstract_datastream {
 public:
  // Reads a duplicate of `fd` from its start; the caller keeps `fd`.
  explicit FdDatastream(int fd);
  FdDatastream(const FdDatastream&) = delete;
  FdDatastream& operator=(const FdDatastream&) = delete;

  int valid() override { return file_.get() >= 0; }
  int read(void* ptr, size_t size, size_t nmemb) override;
  int seek(INT64 offset, int whence) override;
  INT64 tell() override;
  INT64 size() override { return static_cast<INT64>(reader_.size()); }
  int get_char() override;
  char* gets(char* str, int size) override;
  int scanf_one(const char* fmt, void* val) override;
  int eof() override;
  void* make_jas_stream() override { return nullptr; }

 private:
  void requireFile() const;

  fs::Fd file_;
  fs::FileReader reader_;
  bool eof_ = false;  // a read came up short, as stdio's end-of-file flag
};

}  // namespace brivanto::raw::detail
