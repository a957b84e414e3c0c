// SPDX-License-Identifier: GPL-3.0-or-later
// The embedded page, and the seam for handlers in front of it.
#include <string>

#include "server/assets.h"
#include "server/connection_stream.h"
#include "server/routes.h"

namespace brivanto::server::routes {
namespace {

// If-None-Match: "*" or a list of (possibly weak) entity tags.
bool etagMatches(std::string_view header, std::string_view etag) {
  while (!header.empty()) {
    auto comma = header.find(',');
    std::string_view tag = header.substr(0, comma);
    header = comma == std::string_view::npos ? std::string_view() : header.substr(comma + 1);
    while (!tag.empty() && tag.front() == ' ') tag.remove_prefix(1);
    while (!tag.empty() && tag.back() == ' ') tag.remove_suffix(1);
    if (tag.starts_with("W/")) tag.remove_prefix(2);
    if (tag == "*" || tag == etag) return true;
  }
  return false;
}

}  // namespace

void asset(const httplib::Request& req, httplib::Response& res) {
  std::string_view path = req.path;
  if (path.starts_with('/')) path.remove_prefix(1);
  if (path.empty()) path = "index.html";
  const assets::Asset* a = assets::find(path);
  if (a == nullptr) {
    text(res, 404, "not found");
    return;
  }
  // File names under /assets/ are stable, not content-hashed, so every file
  // is revalidated; on loopback a 304 costs next to nothing.
  res.set_header("Cache-Control", "no-cache");
  res.set_header("ETag", std::string(a->etag));
  if (etagMatches(req.get_header_value("If-None-Match"), a->etag)) {
    res.status = 304;
    return;
  }
  res.status = 200;
  res.set_content(a->data.data(), a->data.size(), std::string(a->contentType));
}

bool delegate(const RequestHandler& handler, const httplib::Request& req, httplib::Response& res) {
  HttpRequest in;
  in.method = req.method;
  in.path = req.path;
  in.rawPath = req.target.substr(0, req.target.find('?'));
  in.query.insert(req.params.begin(), req.params.end());
  for (const auto& [k, v] : req.headers) in.headers.emplace_back(k, v);
  HttpResponse out;
  if (!handler(in, out)) return false;

  res.status = out.status;
  std::string contentType;
  for (auto& [k, v] : out.headers) {
    if (headerNameEquals(k, "Content-Type")) {
      contentType = v;
    } else {
      res.set_header(k, v);
    }
  }
  const std::string type = contentType.empty() ? "application/octet-stream" : contentType;
  if (out.file) {
    res.set_content_provider(
        out.streamLength, type,
        [file = std::move(out.file), first = out.fileOffset, prefix = std::move(out.filePrefix),
         total = out.streamLength](std::size_t offset, std::size_t, httplib::DataSink& sink) {
          // Always asked from the start: the library goes on only after a
          // call that wrote everything, and ends the answer otherwise.
          if (offset != 0 || total < prefix.size()) return false;
          if (!prefix.empty() && !sink.write(prefix.data(), prefix.size())) return false;
          return writeFileRange(sink, file->get(), first, total - prefix.size());
        });
  } else if (out.produce) {
    res.set_content_provider(
        out.streamLength, type,
        [produce = std::move(out.produce)](std::size_t offset, std::size_t, httplib::DataSink& sink) {
          bool wrote = false;
          bool ok = produce(offset, [&](const char* data, std::size_t size) {
            if (size == 0) return true;
            wrote = true;
            return sink.write(data, size);
          });
          // A producer that stops short would otherwise be called forever.
          return ok && wrote;
        });
  } else {
    if (!contentType.empty()) res.set_header("Content-Type", contentType);
    res.body = std::move(out.body);
  }
  return true;
}

}  // namespace brivanto::server::routes
