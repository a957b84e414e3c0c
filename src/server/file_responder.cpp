// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/file_responder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>
#include <utility>

#include "core/fileutil/image.h"
#include "support/ascii.h"
#include "support/fs.h"

namespace brivanto::server {
namespace {

void removeHeader(HttpResponse& res, std::string_view name) {
  // Removes every header that headerNameEquals matches, so duplicates of the name go too.
  std::erase_if(res.headers, [&](const auto& h) { return headerNameEquals(h.first, name); });
}

bool hasHeader(const HttpResponse& res, std::string_view name) {
  return std::any_of(res.headers.begin(), res.headers.end(),
                     [&](const auto& h) { return headerNameEquals(h.first, name); });
}

void errorAnswer(HttpResponse& res, int status, std::string_view text) {
  // Headers describing the file are dropped so the plain-text error does not claim the file's type
  // or date.
  removeHeader(res, "Cache-Control");
  removeHeader(res, "Content-Type");
  removeHeader(res, "Last-Modified");
  res.status = status;
  res.setHeader("Content-Type", "text/plain; charset=utf-8");
  res.body = std::string(text) + "\n";
}

void errnoAnswer(HttpResponse& res, int code) {
  // A missing path or a path through a non-directory is 404, a permission failure 403, and any
  // other error 500.
  if (code == ENOENT || code == ENOTDIR) {
    errorAnswer(res, 404, "404 page not found");
  } else if (code == EACCES || code == EPERM) {
    errorAnswer(res, 403, "403 Forbidden");
  } else {
    errorAnswer(res, 500, "500 Internal Server Error");
  }
}

// Streams `length` bytes of the file from `first` on, through pread so that
// several parts may share one descriptor.
bool copyRange(int fd, std::uint64_t first, std::uint64_t length, const HttpResponse::Writer& write) {
  std::array<char, 64 * 1024> buf;
  while (length > 0) {
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(length, buf.size()));
    // pread leaves the descriptor's own offset alone, which is what lets several parts of a
    // multipart answer share one descriptor.
    ssize_t n = ::pread(fd, buf.data(), want, static_cast<off_t>(first));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;  // the file shrank or failed: end the answer short
    if (!write(buf.data(), static_cast<std::size_t>(n))) return false;
    first += static_cast<std::uint64_t>(n);
    length -= static_cast<std::uint64_t>(n);
  }
  return true;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::optional<std::uint64_t> number(std::string_view s) {
  // More than 19 digits could overflow a uint64_t; the trailing-character check also rejects
  // "12a", while signs and blanks fail in from_chars.
  if (s.empty() || s.size() > 19) return std::nullopt;
  std::uint64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// Entity tags are not sent, so only "*" can match one.
bool matchesAny(std::string_view header) {
  std::string_view rest = header;
  while (!rest.empty()) {
    auto comma = rest.find(',');
    // Each comma-separated entry is trimmed and compared with "*": "\"x\", *" matches, "\"x\""
    // does not.
    if (trim(rest.substr(0, comma)) == "*") return true;
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  }
  return false;
}

enum class Condition { Proceed, NotModified, PreconditionFailed };

Condition checkConditions(const HttpRequest& req, std::time_t mtime) {
  const bool getOrHead = req.method == "GET" || req.method == "HEAD";
  // If-Match outranks If-Unmodified-Since, and If-None-Match outranks If-Modified-Since: the date
  // header is read only when its tag header is absent.
  if (std::string im = req.header("If-Match"); !im.empty()) {
    if (!matchesAny(im)) return Condition::PreconditionFailed;
  } else if (std::string ius = req.header("If-Unmodified-Since"); !ius.empty()) {
    // An unparsable date is ignored rather than failing the request; a file changed after the
    // given date fails.
    if (auto t = parseHTTPDate(ius); t && mtime > *t) return Condition::PreconditionFailed;
  }
  if (std::string inm = req.header("If-None-Match"); !inm.empty()) {
    // "*" in If-None-Match gives 304 for GET or HEAD and 412 for any other method.
    if (matchesAny(inm)) return getOrHead ? Condition::NotModified : Condition::PreconditionFailed;
  } else if (std::string ims = req.header("If-Modified-Since"); !ims.empty() && getOrHead) {
    // Equal seconds count as unmodified: with mtime 1000 and a date of 1000 the answer is 304.
    if (auto t = parseHTTPDate(ims); t && mtime <= *t) return Condition::NotModified;
  }
  return Condition::Proceed;
}

// If-Range with a date applies the range only to an unchanged file; an
// entity tag never matches (none is sent).
bool rangeStillApplies(const HttpRequest& req, std::time_t mtime) {
  std::string ir = req.header("If-Range");
  if (ir.empty()) return true;
  // The date must equal mtime to the second; an unparsable value, an entity tag included, makes
  // the range not apply, so the whole file is sent.
  auto t = parseHTTPDate(ir);
  return t && *t == mtime;
}

std::string contentRange(const ByteRange& r, std::uint64_t size) {
  // The end is inclusive, so length must be at least 1: first 0, length 500, size 1000 gives
  // "bytes 0-499/1000".
  return "bytes " + std::to_string(r.first) + "-" + std::to_string(r.first + r.length - 1) + "/" +
         std::to_string(size);
}

// multipart/byteranges: each part's header, its bytes, and a closing line.
void multipart(HttpResponse& res, std::shared_ptr<fs::Fd> file, std::vector<ByteRange> ranges,
               std::uint64_t size, const std::string& type) {
  static std::atomic<unsigned long long> counter{0};
  // The pid and the per-process counter keep boundaries distinct between answers.
  const std::string boundary = "brivanto-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
  std::vector<std::string> heads;
  std::uint64_t total = 0;
  for (const auto& r : ranges) {
    heads.push_back("\r\n--" + boundary + "\r\nContent-Type: " + type +
                    "\r\nContent-Range: " + contentRange(r, size) + "\r\n\r\n");
    // Adds up exactly what produce writes (each head, each range, then the tail), so streamLength
    // matches the body byte for byte.
    total += heads.back().size() + r.length;
  }
  std::string tail = "\r\n--" + boundary + "--\r\n";
  total += tail.size();
  removeHeader(res, "Content-Type");
  res.setHeader("Content-Type", "multipart/byteranges; boundary=" + boundary);
  res.status = 206;
  res.streamLength = total;
  // Capturing the shared_ptr keeps the file open for as long as the producer lives.
  res.produce = [file, ranges = std::move(ranges), heads = std::move(heads), tail](
                    std::uint64_t offset, const HttpResponse::Writer& write) {
    // Always asked from the start: the whole answer in one go.
    if (offset != 0) return false;
    for (std::size_t i = 0; i < ranges.size(); ++i) {
      if (!write(heads[i].data(), heads[i].size())) return false;
      if (!copyRange(file->get(), ranges[i].first, ranges[i].length, write)) return false;
    }
    return write(tail.data(), tail.size());
  };
}

}  // namespace

std::string httpDate(std::time_t t) {
  std::tm tm{};
  ::gmtime_r(&t, &tm);
  char buf[64];
  // With 0 this gives "Thu, 01 Jan 1970 00:00:00 GMT".
  std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  return buf;
}

std::optional<std::time_t> parseHTTPDate(std::string_view value) {
  const std::string v(trim(value));
  for (const char* format :
       {"%a, %d %b %Y %H:%M:%S GMT", "%A, %d-%b-%y %H:%M:%S GMT", "%a %b %e %H:%M:%S %Y"}) {
    std::tm tm{};
    const char* end = ::strptime(v.c_str(), format, &tm);
    // The whole value must be consumed; timegm reads the fields as UTC.
    if (end != nullptr && *end == '\0') return ::timegm(&tm);
  }
  return std::nullopt;
}

RangeParse parseRange(std::string_view value, std::uint64_t size, std::vector<ByteRange>& out) {
  out.clear();
  value = trim(value);
  // Only the "bytes" unit is known. With size 1000: "bytes=0-499" gives {0,500}, "bytes=-200"
  // {800,200}, "bytes=900-" {900,100}.
  if (!value.starts_with("bytes=")) return RangeParse::Malformed;
  std::string_view rest = value.substr(6);
  bool any = false;
  while (true) {
    auto comma = rest.find(',');
    std::string_view spec = trim(rest.substr(0, comma));
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    // Empty entries, as in "bytes=0-1,,5-6", are skipped.
    if (!spec.empty()) {
      auto dash = spec.find('-');
      if (dash == std::string_view::npos) return RangeParse::Malformed;
      std::string_view a = trim(spec.substr(0, dash)), b = trim(spec.substr(dash + 1));
      any = true;
      if (a.empty()) {  // the last b bytes
        auto n = number(b);
        if (!n) return RangeParse::Malformed;
        // A suffix of 0, or any suffix of an empty file, is valid but adds no range; a suffix past
        // the size is clamped to the whole file.
        if (*n > 0 && size > 0) {
          std::uint64_t len = std::min(*n, size);
          out.push_back({size - len, len});
        }
      } else {
        auto first = number(a);
        // An open end becomes UINT64_MAX so that the clamp below cuts it to the last byte.
        std::optional<std::uint64_t> last = b.empty() ? std::optional<std::uint64_t>(UINT64_MAX) : number(b);
        if (!first || !last || *last < *first) return RangeParse::Malformed;
        // A range starting at or past the end is dropped, not refused: "bytes=1000-" on a
        // 1000-byte file adds nothing.
        if (*first < size) out.push_back({*first, std::min(*last, size - 1) - *first + 1});
      }
    }
    if (comma == std::string_view::npos) break;
  }
  // A value holding no specification at all, such as "bytes=" or "bytes=,", is Malformed; one
  // whose every range was dropped is Unsatisfiable.
  if (!any) return RangeParse::Malformed;
  return out.empty() ? RangeParse::Unsatisfiable : RangeParse::Ok;
}

std::string contentTypeByExtension(std::string_view path) {
  static constexpr std::pair<std::string_view, std::string_view> types[] = {
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".png", "image/png"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".avif", "image/avif"},
      {".bmp", "image/bmp"},
      {".tif", "image/tiff"},
      {".tiff", "image/tiff"},
      {".heic", "image/heic"},
      {".heif", "image/heif"},
      {".pdf", "application/pdf"},
      {".txt", "text/plain; charset=utf-8"},
  };
  // The result of fileutil::extension is lower-cased before the lookup; an unknown one returns an
  // empty string, which makes serveFile sniff the bytes instead.
  const std::string ext = ascii::toLower(fileutil::extension(path));
  for (const auto& [e, type] : types) {
    if (e == ext) return std::string(type);
  }
  return "";
}

std::string sniffContentType(std::string_view head) {
  static constexpr std::pair<std::string_view, std::string_view> magic[] = {
      {"\xFF\xD8\xFF", "image/jpeg"},
      {"\x89PNG\r\n\x1A\n", "image/png"},
      {"GIF87a", "image/gif"},
      {"GIF89a", "image/gif"},
      {"BM", "image/bmp"},
      {std::string_view("\0\0\1\0", 4), "image/x-icon"},
      {"%PDF-", "application/pdf"},
  };
  // Prefixes are tried in table order; the two container formats below need a fixed 12-byte
  // header, so a shorter head cannot match them.
  for (const auto& [m, type] : magic) {
    if (head.starts_with(m)) return std::string(type);
  }
  if (head.size() >= 12 && head.starts_with("RIFF") && head.substr(8, 4) == "WEBP") return "image/webp";
  if (head.size() >= 12 && head.substr(4, 4) == "ftyp") {
    std::string_view brand = head.substr(8, 4);
    if (brand == "heic" || brand == "heix" || brand == "mif1") return "image/heic";
    if (brand == "avif") return "image/avif";
  }
  // Text when no byte is a control character that text never holds.
  for (unsigned char c : head) {
    // Tab, line feed, carriage return, form feed and escape are allowed; an empty head has no
    // bytes to fail on and is taken as text.
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\x0C' && c != '\x1B')
      return "application/octet-stream";
  }
  return "text/plain; charset=utf-8";
}

void serveFile(const HttpRequest& req, HttpResponse& res, const std::string& path) {
  // A FIFO or device would block the thread or never end: refused at open.
  auto opened = fs::openRegularFile(path);
  if (!opened) {
    const int code = opened.error().errnoCode();
    // A directory is answered as not found; an error with no errno code is answered 403.
    if (code == EISDIR) return errorAnswer(res, 404, "404 page not found");
    if (code == 0) return errorAnswer(res, 403, "403 Forbidden");
    return errnoAnswer(res, code);
  }
  // Closed when the last response part that streams from it is gone.
  auto file = std::make_shared<fs::Fd>(std::move(*opened));
  struct stat st {};
  if (::fstat(file->get(), &st) != 0) return errnoAnswer(res, errno);
  const auto size = static_cast<std::uint64_t>(st.st_size);
  // Only whole seconds are kept, matching the resolution of HTTP dates, so the equality tests on
  // dates work.
  const std::time_t mtime = st.st_mtim.tv_sec;

  // A Content-Type the caller already set is kept; otherwise the extension decides, and the first
  // 512 bytes only when it does not.
  if (!hasHeader(res, "Content-Type")) {
    std::string type = contentTypeByExtension(path);
    if (type.empty()) {
      char head[512];
      ssize_t n = ::pread(file->get(), head, sizeof head, 0);
      if (n < 0) return errnoAnswer(res, errno);
      type = sniffContentType(std::string_view(head, static_cast<std::size_t>(n)));
    }
    res.setHeader("Content-Type", type);
  }
  // An mtime of 0 or earlier is not advertised.
  if (mtime > 0) res.setHeader("Last-Modified", httpDate(mtime));
  res.setHeader("Accept-Ranges", "bytes");

  // Conditions are checked before Range, so a 304 or 412 never carries part of the file.
  switch (checkConditions(req, mtime)) {
    case Condition::NotModified:
      // Both answers go without a body; Last-Modified and Accept-Ranges stay.
      removeHeader(res, "Content-Type");
      res.status = 304;
      return;
    case Condition::PreconditionFailed:
      removeHeader(res, "Content-Type");
      res.status = 412;
      return;
    case Condition::Proceed:
      break;
  }

  std::vector<ByteRange> ranges;
  std::string rangeHeader = req.header("Range");
  RangeParse parsed = RangeParse::Malformed;
  // Parsing is skipped when there is no Range or If-Range fails; the Malformed default then means
  // a plain 200 with the whole file.
  if (!rangeHeader.empty() && rangeStillApplies(req, mtime)) parsed = parseRange(rangeHeader, size, ranges);
  if (parsed == RangeParse::Unsatisfiable) {
    removeHeader(res, "Content-Type");
    res.status = 416;
    res.setHeader("Content-Range", "bytes */" + std::to_string(size));
    res.setHeader("Content-Type", "text/plain; charset=utf-8");
    res.body = "invalid range: failed to overlap\n";
    return;
  }
  std::uint64_t asked = 0;
  for (const auto& r : ranges) asked += r.length;
  // Many small ranges adding up to more than the file cost more than the
  // file itself: send it whole instead.
  if (parsed == RangeParse::Ok && ranges.size() > 1 && asked > size) parsed = RangeParse::Malformed;

  if (parsed == RangeParse::Ok && ranges.size() > 1) {
    std::string type;
    // The last Content-Type header wins if several are set.
    for (const auto& [k, v] : res.headers) {
      if (headerNameEquals(k, "Content-Type")) type = v;
    }
    return multipart(res, std::move(file), std::move(ranges), size, type);
  }
  ByteRange whole{0, size};
  // One satisfiable range gives 206 with that part; anything else gives the whole file.
  ByteRange part = parsed == RangeParse::Ok ? ranges.front() : whole;
  if (parsed == RangeParse::Ok) {
    res.status = 206;
    res.setHeader("Content-Range", contentRange(part, size));
  } else {
    res.status = 200;
  }
  // A parsed range always has length 1 or more, so only an empty whole file gets here.
  if (part.length == 0) return;  // an empty file: nothing to stream
  res.streamLength = part.length;
  // The body is not read here: the response carries the descriptor, the offset and the length to
  // stream.
  res.file = std::move(file);
  res.fileOffset = part.first;
}

}  // namespace brivanto::server
