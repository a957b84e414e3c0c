// SPDX-License-Identifier: GPL-3.0-or-later
// Folders are untrusted input. Files made to hang, bloat or stall the
// program, sitting in a folder the user opens, must cost no more than their
// own picture: every request about them is answered (with the failure
// answer), the program's memory stays bounded, and it still quits.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <turbojpeg.h>
#include <zlib.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "program.h"
#include "testsupport/samples.h"
#include "testsupport/temp_folder.h"

namespace brivanto::testing {
namespace {

using testsupport::readFile;
using testsupport::TempFolder;
using testsupport::writeFile;

bool contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

void expectCleanExit(const Ended& ended) {
  EXPECT_TRUE(ended.exited) << "the program did not quit";
  EXPECT_TRUE(WIFEXITED(ended.status) && WEXITSTATUS(ended.status) == 0) << "status " << ended.status;
}

TEST(HostileFiles, FifosNamedAsPhotographsAreAnsweredAndTheProgramStillQuits) {
  TempFolder home;
  const std::string folder = home.file("photos");
  const std::string exportTo = home.file("export");
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  // Opening any of these for reading waits for a writer that never comes.
  const std::array<std::string, 6> names = {"a.png", "b.tif", "c.heic", "d.cr2", "e.nef", "f.jpg"};
  for (const auto& name : names) ASSERT_EQ(::mkfifo((folder + "/" + name).c_str(), 0644), 0) << name;

  Program program(home.path());
  ASSERT_TRUE(program.started()) << readFile(home.file("stderr.log"));

  auto listing = program.call("ListFiles", "[" + jsonString(folder) + "]");
  ASSERT_TRUE(listing) << "ListFiles did not answer";
  EXPECT_EQ(listing->status, 200);
  for (const auto& name : names) EXPECT_TRUE(contains(listing->body, "\"" + name + "\"")) << listing->body;

  // Each answer is the one a file that cannot be read gets.
  struct Request {
    const char* what;
    std::function<httplib::Result(const std::string& path)> send;
    std::function<void(const httplib::Response&)> check;
  };
  const std::vector<Request> requests = {
      {"thumbnail", [&](const std::string& p) { return program.get("/thumb/" + urlPath(p)); },
       [](const httplib::Response& r) { EXPECT_EQ(r.status, 403); }},
      {"viewer image", [&](const std::string& p) { return program.get("/local/" + urlPath(p) + "?mode=viewer"); },
       [](const httplib::Response& r) { EXPECT_EQ(r.status, 403); }},
      {"metadata", [&](const std::string& p) { return program.call("GetImageMetadata", "[" + jsonString(p) + "]"); },
       [](const httplib::Response& r) {
         EXPECT_EQ(r.status, 200);
         EXPECT_TRUE(contains(r.body, "\"error\"")) << r.body;
       }},
      {"export",
       [&](const std::string& p) {
         return program.call("ExportFiles", "[[" + jsonString(p) + "]," + jsonString(exportTo) + ",false]");
       },
       [](const httplib::Response& r) {
         EXPECT_EQ(r.status, 200);
         EXPECT_TRUE(contains(r.body, "not a regular file")) << r.body;
       }},
  };
  for (const auto& name : names) {
    for (const auto& request : requests) {
      SCOPED_TRACE(name + " " + request.what);
      auto answer = request.send(folder + "/" + name);
      ASSERT_TRUE(answer) << "no answer";
      request.check(*answer);
    }
  }
  expectCleanExit(program.quit());
}

// A PNG chunk: length, type, data, CRC of type and data.
std::string chunk(std::string_view type, std::string_view data) {
  std::string out;
  const auto n = static_cast<std::uint32_t>(data.size());
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(n >> shift & 0xff);
  out += type;
  out += data;
  uLong crc = ::crc32(0, reinterpret_cast<const Bytef*>(type.data()), static_cast<uInt>(type.size()));
  crc = ::crc32(crc, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(crc >> shift & 0xff);
  return out;
}

// A valid, black, Adam7-interlaced 8-bit grey PNG of side x side pixels:
// about a megabyte of file for a quarter of a billion pixels.
std::string interlacedPNGBomb(std::uint32_t side) {
  std::string ihdr;
  for (int i = 0; i < 2; ++i) {
    for (int shift = 24; shift >= 0; shift -= 8) ihdr += static_cast<char>(side >> shift & 0xff);
  }
  ihdr += std::string("\x08\x00\x00\x00\x01", 5);  // depth 8, grey, deflate, no filter, Adam7

  // The seven passes' scanlines: a filter byte and the pass's columns.
  constexpr int x0[] = {0, 4, 0, 2, 0, 1, 0}, dx[] = {8, 8, 4, 4, 2, 2, 1};
  constexpr int y0[] = {0, 0, 4, 0, 2, 0, 1}, dy[] = {8, 8, 8, 4, 4, 2, 2};
  z_stream z{};
  EXPECT_EQ(::deflateInit(&z, 9), Z_OK);
  std::string idat;
  std::vector<unsigned char> out(1 << 20);
  auto pump = [&](const std::vector<unsigned char>& in, int flush) {
    z.next_in = const_cast<unsigned char*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    do {
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      ::deflate(&z, flush);
      idat.append(reinterpret_cast<char*>(out.data()), out.size() - z.avail_out);
    } while (z.avail_out == 0);
  };
  for (int pass = 0; pass < 7; ++pass) {
    const std::uint32_t cols = side > static_cast<std::uint32_t>(x0[pass])
                                   ? (side - x0[pass] + dx[pass] - 1) / dx[pass] : 0;
    const std::uint32_t rows = side > static_cast<std::uint32_t>(y0[pass])
                                   ? (side - y0[pass] + dy[pass] - 1) / dy[pass] : 0;
    if (cols == 0) continue;
    const std::vector<unsigned char> line(cols + 1, 0);
    for (std::uint32_t r = 0; r < rows; ++r) pump(line, Z_NO_FLUSH);
  }
  pump({}, Z_FINISH);
  ::deflateEnd(&z);

  std::string png("\x89PNG\r\n\x1a\n", 8);
  png += chunk("IHDR", ihdr);
  // IDAT chunks of at most 1 MiB, as encoders write them.
  for (std::size_t at = 0; at < idat.size(); at += 1 << 20) png += chunk("IDAT", idat.substr(at, 1 << 20));
  png += chunk("IEND", "");
  return png;
}

// A 16 x 16 JPEG, progressive or baseline.
std::string smallJPEG(bool progressive) {
  std::vector<unsigned char> pixels(16 * 16 * 3, 128);
  tjhandle h = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  EXPECT_EQ(tjCompress2(h, pixels.data(), 16, 0, 16, TJPF_RGB, &out, &size, TJSAMP_420, 80,
                        progressive ? TJFLAG_PROGRESSIVE : 0),
            0);
  std::string jpeg(reinterpret_cast<char*>(out), size);
  tjFree(out);
  tjDestroy(h);
  return jpeg;
}

// A tiny JPEG whose frame header claims width x height; the scan data ends
// at once, which libjpeg-turbo only warns about.
std::string jpegClaiming(int width, int height, bool progressive = false) {
  std::string jpeg = smallJPEG(progressive);
  for (std::size_t i = 2; i + 9 < jpeg.size();) {
    const auto marker = static_cast<unsigned char>(jpeg[i + 1]);
    const std::size_t length = static_cast<unsigned char>(jpeg[i + 2]) << 8 | static_cast<unsigned char>(jpeg[i + 3]);
    if (marker == 0xC0 || marker == 0xC2) {
      jpeg[i + 5] = static_cast<char>(height >> 8), jpeg[i + 6] = static_cast<char>(height & 0xff);
      jpeg[i + 7] = static_cast<char>(width >> 8), jpeg[i + 8] = static_cast<char>(width & 0xff);
      return jpeg;
    }
    i += 2 + length;
  }
  ADD_FAILURE() << "no baseline frame header in the fixture";
  return jpeg;
}

TEST(HostileFiles, DecompressionBombsGetTheThumbnailFailureAnswerInBoundedMemory) {
  TempFolder home;
  const std::string folder = home.file("photos");
  const std::string png = interlacedPNGBomb(16384);
  const std::string jpeg = jpegClaiming(65500, 65500);
  // Under the pixel limit, but held whole as coefficients: over half a gigabyte.
  const std::string progressive = jpegClaiming(14000, 14000, true);
  ASSERT_LT(png.size(), 2u << 20);
  ASSERT_LT(jpeg.size(), 1024u);
  ASSERT_LT(progressive.size(), 1024u);
  // Four of each, asked for at once, as a filmstrip asks.
  std::vector<std::pair<std::string, std::string>> bombs;
  for (int i = 0; i < 4; ++i) {
    bombs.emplace_back(folder + "/png" + std::to_string(i) + ".png", png);
    bombs.emplace_back(folder + "/jpeg" + std::to_string(i) + ".jpg", jpeg);
    bombs.emplace_back(folder + "/progressive" + std::to_string(i) + ".jpg", progressive);
  }
  for (const auto& [path, bytes] : bombs) writeFile(path, bytes);

  Program program(home.path());
  ASSERT_TRUE(program.started()) << readFile(home.file("stderr.log"));
  struct Answer {
    bool answered = false;
    int status = 0;
    std::string cacheControl, body;
  };
  std::vector<Answer> answers(bombs.size());
  std::vector<std::thread> askers;
  for (std::size_t i = 0; i < bombs.size(); ++i) {
    askers.emplace_back([&, i] {
      if (auto r = program.get("/thumb/" + urlPath(bombs[i].first))) {
        answers[i] = {true, r->status, r->get_header_value("Cache-Control"), r->body};
      }
    });
  }
  for (auto& t : askers) t.join();
  for (std::size_t i = 0; i < bombs.size(); ++i) {
    SCOPED_TRACE(bombs[i].first);
    ASSERT_TRUE(answers[i].answered) << "no answer";
    // No thumbnail: the file itself, not to be cached.
    EXPECT_EQ(answers[i].status, 200);
    EXPECT_EQ(answers[i].cacheControl, "no-store");
    EXPECT_TRUE(answers[i].body == bombs[i].second);
  }
  const Ended ended = program.quit();
  expectCleanExit(ended);
  EXPECT_LT(ended.peakResidentKiB, 300 * 1024) << "peak resident memory in KiB";
}

TEST(HostileFiles, AFileThatCrashesItsDecoderCostsOnlyItsOwnPicture) {
  TempFolder home;
  const std::string folder = home.file("photos");
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  // libheif aborts the process that decodes this one.
  const std::string crasher = readFile((testsupport::samplesDir() / "crashers/libheif-assert-imginfo.heic").string());
  const std::string good = readFile((testsupport::samplesDir() / "exif-samples/heic/IMG_5195.HEIC").string());
  ASSERT_EQ(crasher.size(), 866u);
  writeFile(folder + "/crash.heic", crasher);
  writeFile(folder + "/good.heic", good);

  Program program(home.path());
  ASSERT_TRUE(program.started()) << readFile(home.file("stderr.log"));
  // The listing makes the first thumbnails itself.
  auto listing = program.call("ListFiles", "[" + jsonString(folder) + "]");
  ASSERT_TRUE(listing) << "ListFiles did not answer";
  EXPECT_EQ(listing->status, 200);
  EXPECT_TRUE(contains(listing->body, "\"crash.heic\"")) << listing->body;

  struct Case {
    std::string target;
    std::string type;  // of a picture made; empty: the crasher itself comes back
    std::string cacheControl;
  };
  const std::vector<Case> cases = {
      {"/thumb/" + urlPath(folder + "/crash.heic"), "", "no-store"},
      {"/local/" + urlPath(folder + "/crash.heic") + "?mode=viewer", "", "max-age=31536000"},
      // The program and its other pictures carry on.
      {"/thumb/" + urlPath(folder + "/good.heic"), "image/jpeg", "max-age=31536000, immutable"},
      {"/local/" + urlPath(folder + "/good.heic") + "?mode=viewer", "image/jpeg", "max-age=31536000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    auto answer = program.get(c.target);
    ASSERT_TRUE(answer) << "no answer";
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->get_header_value("Cache-Control"), c.cacheControl);
    if (c.type.empty()) {
      EXPECT_TRUE(answer->body == crasher);
    } else {
      EXPECT_EQ(answer->get_header_value("Content-Type"), c.type);
    }
  }
  auto info = program.call("GetShellInfo", "[]");
  ASSERT_TRUE(info) << "the program stopped answering";
  EXPECT_EQ(info->status, 200);
  expectCleanExit(program.quit());
  const std::string log = readFile(home.file("stderr.log"));
  EXPECT_TRUE(contains(log, "decoder helper killed by signal 6 (SIGABRT)")) << log;
}

}  // namespace
}  // namespace brivanto::testing
