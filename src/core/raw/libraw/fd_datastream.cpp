#include "core/raw/libraw/fd_datastream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brivanto::raw::detail {

namespace {
// LibRaw's own streams throw this when used without a file.
void requireFile(std::FILE* f) {
  if (f == nullptr) throw LIBRAW_EXCEPTION_IO_CORRUPT;
}
}  // namespace

FdDatastream::FdDatastream(int fd) {
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) return;
  const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) return;
  f_ = ::fdopen(own, "rb");
  if (f_ == nullptr) {
    ::close(own);
    return;
  }
  std::rewind(f_);
  size_ = static_cast<INT64>(st.st_size);
}

FdDatastream::~FdDatastream() {
  if (f_ != nullptr) std::fclose(f_);
}

int FdDatastream::read(void* ptr, size_t size, size_t nmemb) {
  requireFile(f_);
  return static_cast<int>(std::fread(ptr, size, nmemb, f_));
}

int FdDatastream::seek(INT64 offset, int whence) {
  requireFile(f_);
  return ::fseeko(f_, static_cast<off_t>(offset), whence);
}

INT64 FdDatastream::tell() {
  requireFile(f_);
  return static_cast<INT64>(::ftello(f_));
}

int FdDatastream::get_char() {
  requireFile(f_);
  return getc_unlocked(f_);
}

char* FdDatastream::gets(char* str, int size) {
  requireFile(f_);
  return std::fgets(str, size, f_);
}

int FdDatastream::scanf_one(const char* fmt, void* val) {
  requireFile(f_);
  return std::fscanf(f_, fmt, val);
}

int FdDatastream::eof() {
  requireFile(f_);
  return std::feof(f_);
}

}  // namespace brivanto::raw::detail
