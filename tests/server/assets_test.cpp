// SPDX-License-Identifier: GPL-3.0-or-later
// The embedded page and the handler seam in front of it.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

#include "fixture.h"

namespace brivanto::server::testing {
namespace {

namespace fs = std::filesystem;

using AssetsTest = ServerTest;

// Binary mode keeps the bytes as they are on disk, so the comparison with the served body is
// exact.
std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Any extension not listed here is expected as application/octet-stream; for example, "logo.webp"
// would have to be served with that type.
std::string expectedType(const fs::path& p) {
  std::string ext = p.extension().string();
  if (ext == ".html") return "text/html; charset=utf-8";
  if (ext == ".js") return "text/javascript; charset=utf-8";
  if (ext == ".css") return "text/css; charset=utf-8";
  if (ext == ".woff2") return "font/woff2";
  if (ext == ".png") return "image/png";
  if (ext == ".svg") return "image/svg+xml";
  return "application/octet-stream";
}

// Every regular file under the built page directory is fetched at "/" plus its path relative to
// that directory, and checked for status, type, encoding, caching and exact bytes.
TEST_F(AssetsTest, ServesTheBuiltPageByteForByte) {
  const fs::path dist = BRIVANTO_TEST_ASSETS_DIR;
  ASSERT_TRUE(fs::exists(dist / "index.html")) << dist;
  // Counts files whose relative path begins with "assets/". The check after the loop keeps the
  // test from passing over a tree that has no assets folder.
  int underAssets = 0;
  for (const auto& e : fs::recursive_directory_iterator(dist)) {
    if (!e.is_regular_file()) continue;
    // generic_string uses forward slashes, so "assets/app.js" becomes the request path
    // "/assets/app.js" on any platform.
    std::string rel = fs::relative(e.path(), dist).generic_string();
    underAssets += rel.starts_with("assets/");
    SCOPED_TRACE(rel);
    // Compression would only cost time on loopback: it is never applied.
    httplib::Headers h = auth();
    // All three encodings are offered, so a server that compressed anything would have to say so
    // in Content-Encoding.
    h.emplace("Accept-Encoding", "br, gzip, deflate");
    auto r = client().Get("/" + rel, h);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->get_header_value("Content-Type"), expectedType(e.path()));
    EXPECT_FALSE(r->has_header("Content-Encoding"));
    EXPECT_EQ(r->get_header_value("Cache-Control"), "no-cache");
    // Compared with EXPECT_TRUE so that a mismatch prints only the message, not two whole file
    // bodies.
    EXPECT_TRUE(r->body == readFile(e.path())) << "served bytes differ";
  }
  EXPECT_GT(underAssets, 0);

  // "/" is the index page; a second visit revalidates to 304.
  auto index = client().Get("/", auth());
  ASSERT_TRUE(index);
  EXPECT_EQ(index->status, 200);
  EXPECT_EQ(index->body, readFile(dist / "index.html"));
  // The ETag from the 200 answer goes back in If-None-Match. Together with no-cache above, the
  // browser revalidates each time and gets an empty 304.
  const std::string etag = index->get_header_value("ETag");
  ASSERT_FALSE(etag.empty());
  httplib::Headers again = auth();
  again.emplace("If-None-Match", etag);
  auto notModified = client().Get("/", again);
  ASSERT_TRUE(notModified);
  EXPECT_EQ(notModified->status, 304);
  EXPECT_TRUE(notModified->body.empty());

  auto head = client().Head("/", auth());
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
  // HEAD must announce the same length as the GET body while sending no body.
  EXPECT_EQ(head->get_header_value("Content-Length"), std::to_string(index->body.size()));
}

// Every case carries valid credentials, so the status shows only the routing. Unknown files, the
// bare assets folder, an escaped parent-directory path and unknown API names give 404. POST and
// DELETE on page paths give 405.
TEST_F(AssetsTest, UnknownPathsAndMethods) {
  struct Case {
    std::string method, path;
    int status;
  };
  const Case cases[] = {
      {"GET", "/assets/nope.js", 404},    {"GET", "/nope", 404},     {"GET", "/assets/", 404},
      {"GET", "/%2E%2E/etc/passwd", 404}, {"GET", "/api/nope", 404}, {"POST", "/", 405},
      {"DELETE", "/assets/x", 405},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + c.path);
    // The request is built by hand so that any method string can be sent through send.
    httplib::Request req;
    req.method = c.method;
    req.path = c.path;
    req.headers = auth();
    auto r = client().send(req);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, c.status);
  }
}

// The image handler is asked first. It returns true when it has answered and false to let the
// request fall through to the page assets.
TEST_F(AssetsTest, ImageHandlerComesBeforeTheAssets) {
  // The handler can run on server threads, so every access to seen holds mu, including the final
  // check.
  std::mutex mu;
  std::vector<std::string> seen;
  server.setImageHandler([&](const HttpRequest& req, HttpResponse& res) {
    {
      std::lock_guard lock(mu);
      // Records the path after percent-decoding, the mode query parameter and the Range header,
      // for the comparison at the end.
      seen.push_back(req.method + " " + req.path + " mode=" + req.param("mode") +
                     " range=" + req.header("range"));
    }
    if (req.path.starts_with("/thumb/")) {
      res.status = 200;
      res.setHeader("Content-Type", "image/jpeg");
      res.setHeader("X-Seen", "1");
      res.body = "JPEG";
      return true;
    }
    if (req.path == "/local/stream") {
      res.status = 206;  // the handler's own range answer goes out untouched
      res.setHeader("Content-Type", "image/jpeg");
      res.streamLength = 9;
      // With streamLength 9 and three bytes per call, the expected body "abcdefghi" comes from
      // offsets 0, 3 and 6.
      res.produce = [](std::uint64_t offset, const HttpResponse::Writer& write) {
        static const std::string data = "abcdefghi";
        // Three bytes per call.
        return write(data.data() + offset, 3);
      };
      return true;
    }
    return false;  // on to the assets
  });

  httplib::Headers ranged = auth();
  ranged.emplace("Range", "bytes=1-2");
  // The percent-escaped path reaches the handler decoded, as "/thumb//tmp/a b.jpg", with the query
  // split off.
  auto thumb = client().Get("/thumb/%2Ftmp%2Fa%20b.jpg?mode=viewer", ranged);
  ASSERT_TRUE(thumb);
  // The Range header was sent, yet the full "JPEG" comes back with 200: the server does not apply
  // ranges to handler answers.
  EXPECT_EQ(thumb->status, 200);
  EXPECT_EQ(thumb->body, "JPEG");
  EXPECT_EQ(thumb->get_header_value("Content-Type"), "image/jpeg");
  EXPECT_EQ(thumb->get_header_value("X-Seen"), "1");

  auto stream = client().Get("/local/stream", ranged);
  ASSERT_TRUE(stream);
  EXPECT_EQ(stream->status, 206);
  EXPECT_EQ(stream->body, "abcdefghi");

  // The handler declines this path, and the assets have no such file, so the answer is 404.
  auto passed = client().Get("/local/other", auth());
  ASSERT_TRUE(passed);
  EXPECT_EQ(passed->status, 404);

  // Without credentials the answer is 403 and the handler never sees the request; the API call is
  // not routed to it either. That is why only three entries are expected.
  auto stranger = client().Get("/thumb/x");
  ASSERT_TRUE(stranger);
  EXPECT_EQ(stranger->status, 403);
  auto api = client().Post("/api/call/GetCopyXMP", auth(), "[]", "application/json");
  ASSERT_TRUE(api);

  std::lock_guard lock(mu);
  EXPECT_EQ(seen, (std::vector<std::string>{"GET /thumb//tmp/a b.jpg mode=viewer range=bytes=1-2",
                                            "GET /local/stream mode= range=bytes=1-2",
                                            "GET /local/other mode= range="}));
}

}  // namespace
}  // namespace brivanto::server::testing
