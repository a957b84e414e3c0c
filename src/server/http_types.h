// SPDX-License-Identifier: GPL-3.0-or-later
// The request model of the handlers that sit in front of the page assets
// (the image server). Plain values, so handlers need no HTTP library.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/context.h"
#include "support/fs.h"

namespace brivanto::server {

// Header names compare without regard to ASCII case.
inline bool headerNameEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

struct HttpRequest {
  std::string method;   // "GET", "HEAD", ...
  std::string path;     // percent-decoded, without the query
  std::string rawPath;  // the path as sent, still percent-encoded, without the query
  std::multimap<std::string, std::string> query;             // decoded parameters
  std::vector<std::pair<std::string, std::string>> headers;  // as received
  Context ctx;  // the request's context; this server never ends it early

  // The first header of that name (any case), or "".
  std::string header(std::string_view name) const;
  // The first value of query parameter `name`, or "".
  std::string param(std::string_view name) const;
  bool hasParam(std::string_view name) const { return query.find(std::string(name)) != query.end(); }
};

struct HttpResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;  // Content-Type among them
  std::string body;

  // A large body written piece by piece instead of `body`: `produce` is
  // called with the offset of the next byte and must hand every byte to
  // `write` in order; `write` returns false once the client went away.
  // Range and conditional requests are the handler's own business; so is
  // the length: it is sent as Content-Length (also for HEAD, where
  // `produce` is not called).
  using Writer = std::function<bool(const char* data, std::size_t size)>;
  std::uint64_t streamLength = 0;
  std::function<bool(std::uint64_t offset, const Writer& write)> produce;

  // Or a body sent straight from a file: `streamLength` bytes of `file`
  // from `fileOffset`, after `filePrefix` when one is set (counted in
  // `streamLength`). The server hands the range to sendfile. The file must
  // hold the range: one that turns out shorter ends the connection.
  std::shared_ptr<const fs::Fd> file;
  std::uint64_t fileOffset = 0;
  std::string filePrefix;

  void setHeader(std::string name, std::string value) {
    headers.emplace_back(std::move(name), std::move(value));
  }
};

// Answers a request it claims and returns true; returns false to pass it on.
// Runs on a server thread, several at once.
using RequestHandler = std::function<bool(const HttpRequest& request, HttpResponse& response)>;

}  // namespace brivanto::server
