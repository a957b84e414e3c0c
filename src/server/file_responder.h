// SPDX-License-Identifier: GPL-3.0-or-later
// Answering a request with a file from disk, as a static file server does:
// content type, Last-Modified, conditional and range requests, and the
// error statuses. The file is streamed, never held in memory whole.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/http_types.h"

namespace brivanto::server {

// Serves the file at `path`. Headers already in `res` stay, except that an
// error answer (404 missing, 403 unreadable or not a regular file, 500
// otherwise) drops "Cache-Control"; "Content-Type" set before is kept,
// otherwise it comes from the extension, otherwise from the first 512 bytes.
void serveFile(const HttpRequest& req, HttpResponse& res, const std::string& path);

// The pieces, exposed for their own tests.
struct ByteRange {
  std::uint64_t first = 0;
  std::uint64_t length = 0;
  friend bool operator==(const ByteRange&, const ByteRange&) = default;
};
enum class RangeParse { Malformed, Unsatisfiable, Ok };
// A "Range" value against a file of `size` bytes: the satisfiable ranges in
// the order asked. Malformed values are to be ignored (the whole file).
RangeParse parseRange(std::string_view value, std::uint64_t size, std::vector<ByteRange>& out);

// "Sun, 06 Nov 1994 08:49:37 GMT" and back; the two obsolete forms are read too.
std::string httpDate(std::time_t t);
std::optional<std::time_t> parseHTTPDate(std::string_view value);

// The media type of a file: by its extension (any case), else from its
// first bytes. Never a type a browser would run (HTML, script).
std::string contentTypeByExtension(std::string_view path);
std::string sniffContentType(std::string_view head);

}  // namespace brivanto::server
