// SPDX-License-Identifier: GPL-3.0-or-later
// The image server over real HTTP: dispatch, thumbnails, the local branch
// with its RAW rules and superseding, and the static-file answers.
#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <set>

#include "core/raw/libraw/raw_decoder.h"
#include "core/thumbs/cache_paths.h"
#include "core/thumbs/frame_facts.h"
#include "fixture.h"
#include "server/image_server.h"
#include "support/log.h"
#include "testsupport/dng_writer.h"
#include "testsupport/jpeg_fixture.h"
#include "testsupport/samples.h"
#include "testsupport/temp_folder.h"

namespace brivanto::server {
namespace {

using testsupport::readFile;
using testsupport::writeFile;

// Stands in for RawDecoder's ExtractPreview: files whose name holds "block"
// wait until their request is superseded; the others are read for real.
class BlockingPreviews {
 public:
  thumbs::PreviewExtractor source() {
    // Paths without "block" go to the real RawDecoder. Blocking ones count themselves under the
    // lock before notifying, so waitForWaiting sees the count, and always end in failure whether
    // the wait returned early or ran out.
    return {[this](const Context& ctx, const std::string& path) -> Result<raw::RawPreview> {
      if (path.find("block") == std::string::npos) return raw::RawDecoder().ExtractPreview(ctx, path);
      {
        std::lock_guard lock(mu);
        ++waiting;
      }
      cv.notify_all();
      ctx.waitFor(std::chrono::seconds(20));
      return fail("preview abandoned");
    }};
  }
  // The count is never lowered, so it is a running total for the fixture and later waits pass
  // totals such as 3, not the number of new requests.
  bool waitForWaiting(int n) {
    std::unique_lock lock(mu);
    return cv.wait_for(lock, std::chrono::seconds(10), [&] { return waiting >= n; });
  }

 private:
  std::mutex mu;
  std::condition_variable cv;
  int waiting = 0;
};

class ImageServerTest : public testing::ServerTest {
 protected:
  // XDG_CACHE_HOME and the image handler are set before the base SetUp starts the server, so
  // thumbnails and renders go into the temporary cache folder.
  void SetUp() override {
    ::setenv("XDG_CACHE_HOME", cache.path().c_str(), 1);
    server.setImageHandler(LocalFileMiddleware(previews.source()));
    ServerTest::SetUp();
  }
  // Only the cache variable is unset here; the config folder is removed by TempConfig.
  void TearDown() override { ::unsetenv("XDG_CACHE_HOME"); }

  // The token is added to whatever headers the caller passes.
  httplib::Result get(const std::string& target, httplib::Headers headers = {}) const {
    headers.emplace("X-Brivanto-Token", token);
    return client().Get(target, headers);
  }
  // Writes a 480x320 DNG whose embedded preview has the given size. In the tests below a 1620x1080
  // preview is sent as it is, while a 160x120 one leads to a rendered JPEG in the render cache.
  std::string dng(const std::string& name, int previewWidth, int previewHeight) {
    testsupport::dng::Options o;
    o.width = 480;
    o.height = 320;
    o.previewWidth = previewWidth;
    o.previewHeight = previewHeight;
    std::string p = dir.file(name);
    EXPECT_TRUE(testsupport::dng::write(p, o).has_value());
    return p;
  }
  // Lists the render cache folder; empty when nothing was ever rendered, since the folder then
  // does not exist.
  std::vector<std::string> previewFiles() const {
    std::vector<std::string> out;
    std::string d = cache.path() + "/brivanto/previews";
    if (!std::filesystem::exists(d)) return out;
    for (const auto& e : std::filesystem::directory_iterator(d)) out.push_back(e.path().string());
    return out;
  }

  testsupport::TempFolder cache;
  testsupport::TempFolder dir;
  BlockingPreviews previews;
};

// The two files tell one decoding from two: "%2541" decodes once to "%41", so a 200 with the JPEG
// proves single decoding, while decoding twice would open "AA +b.jpg" instead. '+' stays literal,
// bad or NUL escapes give "invalid file path", ".." given literally or escaped gives "invalid URL
// path", and a missing file or a folder gives 404.
TEST_F(ImageServerTest, DispatchAndPathDecoding) {
  const std::string jpeg = testsupport::tinyJPEG(8, 8);
  writeFile(dir.file("A%41 +b.jpg"), jpeg);
  writeFile(dir.file("AA +b.jpg"), "the file that a second decoding would open");
  struct Case {
    std::string target;
    int status;
    std::string body;  // exact; "" skips
  } cases[] = {
      {"/thumb", 404, "not found"},  // the page assets' answer
      {"/local", 404, "not found"},
      {"/assets/nothing.js", 404, "not found"},
      {"/local/" + dir.path() + "/A%2541%20+b.jpg", 200, jpeg},
      {"/local/" + dir.path() + "/A%zz.jpg", 400, "invalid file path\n"},
      {"/thumb/" + dir.path() + "/A%4", 400, "invalid file path\n"},
      {"/local/" + dir.path() + "/A%00.jpg", 400, "invalid file path\n"},
      {"/local/" + dir.path() + "/../" + dir.path().substr(dir.path().rfind('/') + 1) + "/AA%20+b.jpg", 400,
       "invalid URL path\n"},
      {"/local/" + dir.path() + "/%2E%2E/x.jpg", 400, "invalid URL path\n"},
      {"/local/" + dir.path() + "/missing.jpg", 404, "404 page not found\n"},
      {"/local/" + dir.path(), 404, "404 page not found\n"},
  };
  // No error answer may carry Cache-Control, so a browser never keeps a failure.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    auto r = get(c.target);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, c.status);
    if (!c.body.empty()) {
      EXPECT_EQ(r->body, c.body);
    }
    if (c.status >= 400) {
      EXPECT_FALSE(r->has_header("Cache-Control"));
    }
  }
  // The root path is still answered with 200.
  EXPECT_EQ(get("/")->status, 200);
}

// A real JPEG gets an immutable thumbnail equal to the file written at thumbCachePath. A file
// named .jpg that does not decode is sent back as its own bytes with no-store and exactly one log
// line naming it; a missing file is a 404 without Cache-Control.
TEST_F(ImageServerTest, ThumbnailsAndTheirFallback) {
  const std::string photo = dir.file("photo.jpg");
  writeFile(photo, testsupport::tinyJPEG(640, 480));
  auto r = get("/thumb/" + photo);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->get_header_value("Content-Type"), "image/jpeg");
  EXPECT_EQ(r->get_header_value("Cache-Control"), "max-age=31536000, immutable");
  EXPECT_EQ(r->body, readFile(*thumbs::thumbCachePath(photo)));
  EXPECT_FALSE(r->get_header_value("Last-Modified").empty());

  std::vector<std::string> lines;
  std::mutex linesMu;
  // The sink collects lines only around the bad request and is reset before the checks, so later
  // logging cannot touch this vector.
  log::setSink([&](std::string_view line) {
    std::lock_guard lock(linesMu);
    lines.emplace_back(line);
  });
  const std::string text = dir.file("notes.jpg");
  writeFile(text, "plain words");
  auto bad = get("/thumb/" + text);
  log::setSink(nullptr);
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->status, 200);
  EXPECT_EQ(bad->body, "plain words");
  EXPECT_EQ(bad->get_header_value("Cache-Control"), "no-store");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(" thumb error " + text + ": jpeg: "), std::string::npos) << lines[0];

  auto gone = get("/thumb/" + dir.file("gone.jpg"));
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->status, 404);
  EXPECT_FALSE(gone->has_header("Cache-Control"));
}

// Twelve requests for the same large JPEG run at once; all must return identical bodies.
TEST_F(ImageServerTest, ManySimultaneousThumbnailRequestsShareOneGeneration) {
  const std::string photo = dir.file("shared.jpg");
  writeFile(photo, testsupport::tinyJPEG(1600, 1200));
  std::vector<std::future<httplib::Result>> answers;
  for (int i = 0; i < 12; ++i)
    answers.push_back(std::async(std::launch::async, [&] { return get("/thumb/" + photo); }));
  std::set<std::string> bodies;
  for (auto& a : answers) {
    auto r = a.get();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    bodies.insert(r->body);
  }
  EXPECT_EQ(bodies.size(), 1u);
  // One thumbnail and its sharpness record, nothing temporary beside them.
  std::string folder = thumbs::thumbCachePath(photo)->substr(0, thumbs::thumbCachePath(photo)->rfind('/'));
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.insert(e.path().string());
  // Only the thumbnail and its facts file may remain, with no leftover temporary file from
  // concurrent attempts.
  EXPECT_EQ(names, (std::set<std::string>{*thumbs::thumbCachePath(photo), *thumbs::factsCachePath(photo)}));
}

// Ordinary files are sent as their bytes with a year-long cache, even "picture.png", which holds
// no PNG at all. A RAW file with a JPEG companion of the same stem, here the upper-case
// paired.JPEG beside paired.nef, gets the companion in viewer mode.
TEST_F(ImageServerTest, LocalFilesCompanionsAndRawPreviews) {
  const std::string jpeg = testsupport::tinyJPEG(32, 32);
  writeFile(dir.file("plain.jpg"), jpeg);
  writeFile(dir.file("picture.png"), "not really a PNG");
  const std::string paired = dng("paired.nef", 160, 120);
  writeFile(dir.file("paired.JPEG"), jpeg);
  const std::string large = dng("large.dng", 1620, 1080);
  const std::string small = dng("small.dng", 160, 120);

  for (std::string name : {"plain.jpg", "picture.png"}) {
    auto r = get("/local/" + dir.file(name));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body, readFile(dir.file(name)));
    EXPECT_EQ(r->get_header_value("Cache-Control"), "max-age=31536000");
  }
  auto pair = get("/local/" + paired + "?mode=viewer");
  ASSERT_TRUE(pair);
  EXPECT_EQ(pair->body, jpeg);
  EXPECT_EQ(pair->get_header_value("Content-Type"), "image/jpeg");

  // The large embedded preview is sent from memory: its body equals what RawDecoder extracts, and
  // no preview file is written.
  auto fromMemory = get("/local/" + large + "?mode=viewer");
  ASSERT_TRUE(fromMemory);
  EXPECT_EQ(fromMemory->status, 200);
  EXPECT_EQ(fromMemory->get_header_value("Content-Type"), "image/jpeg");
  auto preview = raw::RawDecoder().ExtractPreview(Context::background(), large);
  ASSERT_TRUE(preview);
  EXPECT_EQ(fromMemory->body, std::string(preview->Data.begin(), preview->Data.end()));
  EXPECT_TRUE(previewFiles().empty());

  // The small preview leads to a rendering stored at getRenderCachePath, the only file in the
  // folder.
  auto rendered = get("/local/" + small);
  ASSERT_TRUE(rendered);
  EXPECT_EQ(rendered->status, 200);
  EXPECT_EQ(rendered->get_header_value("Cache-Control"), "max-age=31536000");
  ASSERT_EQ(previewFiles(), std::vector<std::string>{*thumbs::getRenderCachePath(small)});
  // The inode is taken before the second request so it can be compared afterwards.
  struct stat first {};
  ::stat(previewFiles()[0].c_str(), &first);
  auto again = get("/local/" + small + "?mode=viewer");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->body, rendered->body);
  struct stat second {};
  ::stat(previewFiles()[0].c_str(), &second);
  EXPECT_EQ(first.st_ino, second.st_ino);  // served from the cache, not made again
}

// Files and embedded previews leave through sendfile: what arrives is the
// file, the range asked for, or the bytes LibRaw gives for the preview.
TEST_F(ImageServerTest, FilesAndEmbeddedPreviewsArriveByteForByte) {
  // LocalFileMiddleware is installed with no extractor, replacing the blocking one set in SetUp.
  server.setImageHandler(LocalFileMiddleware());  // previews through the decoder jobs
  // 3 << 20 bytes is 3 MiB; each byte depends on its position, so a chunk sent at the wrong offset
  // would not compare equal.
  std::string big(3 << 20, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 131) >> 5);
  writeFile(dir.file("big.jpg"), big);
  auto whole = get("/local/" + dir.file("big.jpg"));
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->status, 200);
  // EXPECT_TRUE on == keeps megabytes of bytes out of a failure message.
  EXPECT_TRUE(whole->body == big);
  // Range ends are inclusive: 1000000-2999999 is 2,000,000 bytes starting at offset 1,000,000,
  // answered with 206.
  auto part = get("/local/" + dir.file("big.jpg"), {{"Range", "bytes=1000000-2999999"}});
  ASSERT_TRUE(part);
  EXPECT_EQ(part->status, 206);
  EXPECT_TRUE(part->body == big.substr(1000000, 2000000));

  for (bool exif : {false, true}) {
    SCOPED_TRACE(exif ? "the preview as stored" : "LibRaw's EXIF block before it");
    testsupport::dng::Options o;
    o.width = 480;
    o.height = 320;
    o.previewWidth = 1620;
    o.previewHeight = 1080;
    // previewExif decides whether the file holds an EXIF block before the preview, which is part
    // of the bytes RawDecoder returns.
    o.previewExif = exif;
    const std::string raw = dir.file(exif ? "exif.dng" : "plain.dng");
    ASSERT_TRUE(testsupport::dng::write(raw, o));
    auto preview = raw::RawDecoder().ExtractPreview(Context::background(), raw);
    ASSERT_TRUE(preview);
    const std::string expected(preview->Data.begin(), preview->Data.end());
    // The same request is made twice, and both answers must be the exact preview bytes.
    for (int round = 0; round < 2; ++round) {  // found by a helper job, then known
      auto r = get("/local/" + raw + "?mode=viewer");
      ASSERT_TRUE(r);
      EXPECT_EQ(r->status, 200);
      EXPECT_EQ(r->get_header_value("Content-Type"), "image/jpeg");
      EXPECT_EQ(r->get_header_value("Cache-Control"), "max-age=31536000");
      // Preview answers offer no byte ranges.
      EXPECT_FALSE(r->has_header("Accept-Ranges"));
      EXPECT_TRUE(r->body == expected);
    }
    // HEAD reports the preview's size as Content-Length without sending the body.
    auto head = client().Head("/local/" + raw, {{"X-Brivanto-Token", token}});
    ASSERT_TRUE(head);
    EXPECT_EQ(head->get_header_value("Content-Length"), std::to_string(expected.size()));
  }
  // Neither the default path nor the rounds leave a rendering behind.
  EXPECT_TRUE(previewFiles().empty());
}

// A TIFF and a HEIC sample are copied into the folder; each first answer is a JPEG, starting with
// its SOI marker, and a second request without viewer mode gets the same bytes.
TEST_F(ImageServerTest, TiffAndHeifFramesGetACachedJPEGRendering) {
  const std::string samples = (testsupport::samplesDir() / "exif-samples").string();
  for (std::string sample : {"tiff/Tless0.tiff", "heic/IMG_5195.HEIC"}) {
    SCOPED_TRACE(sample);
    // The part after the first slash is the sample's file name.
    const std::string file = dir.file(sample.substr(sample.find('/') + 1));
    writeFile(file, readFile(samples + "/" + sample));
    auto first = get("/local/" + file + "?mode=viewer");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 200);
    EXPECT_EQ(first->get_header_value("Content-Type"), "image/jpeg");
    EXPECT_TRUE(first->body.starts_with("\xFF\xD8\xFF"));
    auto again = get("/local/" + file);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->body, first->body);
  }
  // One rendering per sample stays in the render cache.
  EXPECT_EQ(previewFiles().size(), 2u);
}

// block-a's request waits in the extractor until a viewer request for b arrives; the waiting one
// is then answered 204 with no-store and an empty body, while b gets 200.
TEST_F(ImageServerTest, ViewerRequestsSupersedeRawRequestsInProgress) {
  const std::string a = dng("block-a.dng", 160, 120);
  const std::string b = dng("b.dng", 1620, 1080);
  auto first = std::async(std::launch::async, [&] { return get("/local/" + a + "?mode=viewer"); });
  ASSERT_TRUE(previews.waitForWaiting(1));
  auto second = get("/local/" + b + "?mode=viewer");
  auto superseded = first.get();
  ASSERT_TRUE(superseded && second);
  EXPECT_EQ(superseded->status, 204);
  EXPECT_EQ(superseded->get_header_value("Cache-Control"), "no-store");
  EXPECT_TRUE(superseded->body.empty());
  EXPECT_EQ(second->status, 200);

  // Requests without the viewer mode are dropped without an answer (501).
  const std::string x = dng("block-x.dng", 160, 120);
  const std::string y = dng("block-y.dng", 160, 120);
  auto fx = std::async(std::launch::async, [&] { return get("/local/" + x); });
  auto fy = std::async(std::launch::async, [&] { return get("/local/" + y); });
  // The total is 3 because block-a was already counted, so this waits for both x and y.
  ASSERT_TRUE(previews.waitForWaiting(3));
  // A viewer request again ends both waiting requests, this time with 501 and no body.
  auto z = get("/local/" + b + "?mode=viewer");
  for (auto* f : {&fx, &fy}) {
    auto r = f->get();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 501);
    EXPECT_TRUE(r->body.empty());
  }
  ASSERT_TRUE(z);
  EXPECT_EQ(z->status, 200);
  EXPECT_TRUE(previewFiles().empty());  // no render was started for the superseded ones
}

// The file's mtime is fixed so that its Last-Modified header is exactly lastModified.
TEST_F(ImageServerTest, RangesAndConditionalRequests) {
  std::string content;
  // 1000 bytes cycling through a to z, so each offset's byte is known: offset 10 is 'k'.
  for (int i = 0; i < 1000; ++i) content += static_cast<char>('a' + i % 26);
  const std::string file = dir.file("data.jpg");
  writeFile(file, content);
  struct timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  const std::string url = "/local/" + file;
  const std::string lastModified = "Tue, 14 Nov 2023 22:13:20 GMT";

  auto whole = get(url);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->get_header_value("Last-Modified"), lastModified);
  EXPECT_EQ(whole->get_header_value("Accept-Ranges"), "bytes");
  EXPECT_EQ(whole->get_header_value("Content-Type"), "image/jpeg");

  struct Case {
    std::string name, value;
    int status;
    std::string contentRange, body;
  } cases[] = {
      {"Range", "bytes=0-9", 206, "bytes 0-9/1000", content.substr(0, 10)},
      {"Range", "bytes=990-5000", 206, "bytes 990-999/1000", content.substr(990)},
      {"Range", "bytes=-5", 206, "bytes 995-999/1000", content.substr(995)},
      {"Range", "bytes=1000-", 416, "bytes */1000", "invalid range: failed to overlap\n"},
      {"Range", "bytes=-0", 416, "bytes */1000", "invalid range: failed to overlap\n"},
      {"Range", "bytes=abc", 200, "", content},  // malformed: ignored
      {"Range", "bytes=9-3", 200, "", content},
      {"Range", "pages=1-2", 200, "", content},
      {"If-Modified-Since", lastModified, 304, "", ""},
      {"If-Modified-Since", "Tue, 14 Nov 2023 22:13:19 GMT", 200, "", content},
      {"If-Modified-Since", "not a date", 200, "", content},
      {"If-Unmodified-Since", "Tue, 14 Nov 2023 22:13:19 GMT", 412, "", ""},
      {"If-None-Match", "*", 304, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + ": " + c.value);
    auto r = get(url, {{c.name, c.value}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, c.status);
    EXPECT_EQ(r->get_header_value("Content-Range"), c.contentRange);
    EXPECT_EQ(r->body, c.body);
    EXPECT_EQ(r->get_header_value("Cache-Control"), "max-age=31536000");
  }

  // Two ranges: one multipart answer; a stale If-Range: the whole file.
  auto parts = get(url, {{"Range", "bytes=0-1,10-11"}});
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->status, 206);
  EXPECT_TRUE(parts->get_header_value("Content-Type").starts_with("multipart/byteranges; boundary="));
  // In the cycling content offsets 0-1 are "ab" and 10-11 are "kl", each in its own part.
  EXPECT_NE(parts->body.find("Content-Range: bytes 0-1/1000\r\n\r\nab\r\n"), std::string::npos);
  EXPECT_NE(parts->body.find("Content-Range: bytes 10-11/1000\r\n\r\nkl\r\n"), std::string::npos);
  // An If-Range date a second before the file's mtime does not match, so the Range is ignored and
  // the whole file is sent with 200.
  auto stale = get(url, {{"Range", "bytes=0-1"}, {"If-Range", "Tue, 14 Nov 2023 22:13:19 GMT"}});
  ASSERT_TRUE(stale);
  EXPECT_EQ(stale->status, 200);
  EXPECT_EQ(stale->body, content);
}

TEST_F(ImageServerTest, StrangersAreRefusedEvenWithTheToken) {
  const std::string file = dir.file("p.jpg");
  writeFile(file, "x");
  struct Case {
    const char* name;
    std::string value;
    int status;
  } cases[] = {
      {"Sec-Fetch-Site", "same-site", 403},
      {"Sec-Fetch-Site", "cross-site", 403},
      {"Sec-Fetch-Site", "same-origin", 200},
      {"Sec-Fetch-Site", "none", 200},
      {"Origin", "http://127.0.0.1:" + std::to_string(port + 1), 403},
      {"Origin", "null", 403},
      {"Origin", "http://127.0.0.1:" + std::to_string(port), 200},
      {"Origin", "http://localhost:" + std::to_string(port), 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ": " + c.value);
    auto img = get("/local/" + file, {{c.name, c.value}});
    ASSERT_TRUE(img);
    EXPECT_EQ(img->status, c.status);
    if (c.status == 403) {
      EXPECT_EQ(img->body, "forbidden");
    }
    // The API route must give the same status as the image route for each header.
    auto call = client().Post("/api/call/GetCopyXMP", {{"X-Brivanto-Token", token}, {c.name, c.value}}, "[]",
                              "application/json");
    ASSERT_TRUE(call);
    EXPECT_EQ(call->status, c.status);
  }
}

}  // namespace
}  // namespace brivanto::server
