// SPDX-License-Identifier: GPL-3.0-or-later
// Our EXIF reader against exiftool on the real sample photographs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>

#include <nlohmann/json.hpp>

#include "core/jpeg/exif.h"
#include "testsupport/samples.h"

namespace brivanto::jpeg {
namespace {

namespace fs = std::filesystem;

// Runs a shell command and returns all of its standard output. It returns an empty string when
// popen fails, and it ignores the exit status.
std::string run(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

std::string quoted(const std::string& s) {
  std::string q = "'";
  // Each single quote becomes '\'' (close the quote, add an escaped quote, reopen), so "it's"
  // becomes 'it'\''s' and the shell passes the path through unchanged.
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// exiftool -j turns numeric-looking texts into numbers.
std::string text(const nlohmann::json& j) {
  // A value exiftool turned into a number is written back as text with dump, so it can still be
  // compared with our string.
  return j.is_string() ? j.get<std::string>() : j.dump();
}

// Strips spaces and tabs at both ends. On an all-blank string the first erase empties it, then
// npos + 1 wraps to 0 and the second erase removes nothing.
std::string trimmed(std::string s) {
  s.erase(0, s.find_first_not_of(" \t"));
  s.erase(s.find_last_not_of(" \t") + 1);
  return s;
}

// Renders a capture time as its local wall clock in EXIF form. For example, 11:03:22 UTC with a +3
// h offset gives "2024:05:01 14:03:22", matching what exiftool prints.
std::string wallTime(const image::CaptureTime& t) {
  using namespace std::chrono;
  auto local = t.instant + t.utcOffset;
  auto d = floor<days>(local);
  year_month_day ymd(d);
  hh_mm_ss hms(local - d);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d:%02u:%02u %02ld:%02ld:%02ld", int(ymd.year()), unsigned(ymd.month()),
                unsigned(ymd.day()), long(hms.hours().count()), long(hms.minutes().count()),
                long(hms.seconds().count()));
  return buf;
}

// If exiftool has no numeric value for the key, ours must be 0. Otherwise ours must match within a
// relative 1e-6 of exiftool's value, which means exactly when that value is 0.
void expectNumber(const nlohmann::json& peer, const char* key, double ours) {
  if (!peer.contains(key) || !peer[key].is_number()) {
    EXPECT_EQ(ours, 0) << key;
    return;
  }
  double want = peer[key].get<double>();
  EXPECT_NEAR(ours, want, std::fabs(want) * 1e-6) << key;
}

TEST(ExifToolPeer, SampleJPEGsAgreeWithExifTool) {
  ASSERT_FALSE(run("command -v exiftool").empty()) << "exiftool is needed (scripts/setup)";

  std::vector<std::string> files;
  // Collects .jpg and .JPG files from exif-samples/jpg and its exif-org subfolder under every
  // sample root. Missing folders are skipped.
  for (const fs::path& root : testsupport::sampleRoots()) {
    const fs::path jpg = root / "exif-samples" / "jpg";
    for (const auto& folder : {jpg, jpg / "exif-org"}) {
      if (!fs::is_directory(folder)) continue;
      for (const auto& e : fs::directory_iterator(folder)) {
        auto ext = e.path().extension().string();
        if (e.is_regular_file() && (ext == ".jpg" || ext == ".JPG")) files.push_back(e.path().string());
      }
    }
  }
  // At least the twelve camera pictures kept with the sources.
  ASSERT_GE(files.size(), 12u);
  // -j prints one JSON object per file, each with SourceFile. -n prints raw numbers instead of
  // formatted text such as "1/250".
  std::string command =
      "exiftool -j -n -EXIF:Make -EXIF:Model -EXIF:ExposureTime -EXIF:FNumber -EXIF:ISO -EXIF:FocalLength "
      "-EXIF:DateTimeOriginal -EXIF:ModifyDate";
  for (const auto& f : files) command += " " + quoted(f);
  // Parsing without exceptions turns bad output into a discarded value, which fails the is_array
  // check.
  auto peers = nlohmann::json::parse(run(command + " 2>/dev/null"), nullptr, false);
  ASSERT_TRUE(peers.is_array());

  // Accepts only field values in range, but does not check the number of days in each month.
  std::regex validDate(R"(\d{4}:(0[1-9]|1[0-2]):(0[1-9]|[12]\d|3[01]) ([01]\d|2[0-3]):[0-5]\d:[0-5]\d)");
  int compared = 0;
  for (const auto& peer : peers) {
    std::string file = peer["SourceFile"];
    SCOPED_TRACE(file);
    auto ours = ReadJPEGMetadata(Context::background(), file);
    // A read may fail only when exiftool found no Make or Model either.
    if (!ours) {
      // Only a file without readable EXIF may fail; exiftool then has none of our tags.
      EXPECT_FALSE(peer.contains("Make") || peer.contains("Model")) << ours.error().message();
      continue;
    }
    ++compared;
    EXPECT_EQ(trimmed(ours->CameraMake), peer.contains("Make") ? trimmed(text(peer["Make"])) : "");
    EXPECT_EQ(trimmed(ours->CameraModel), peer.contains("Model") ? trimmed(text(peer["Model"])) : "");
    expectNumber(peer, "ExposureTime", ours->Shutter);
    expectNumber(peer, "FNumber", ours->Aperture);
    expectNumber(peer, "ISO", ours->ISO);
    expectNumber(peer, "FocalLength", ours->FocalLength);

    // DateTimeOriginal is preferred, then ModifyDate, the same order in which our reader falls
    // back for the capture time.
    std::string when = peer.contains("DateTimeOriginal") ? text(peer["DateTimeOriginal"])
                       : peer.contains("ModifyDate")     ? text(peer["ModifyDate"])
                                                         : "";
    // A valid date text must give a capture time with exactly that wall clock; any other text must
    // give none.
    if (std::regex_match(when, validDate)) {
      ASSERT_TRUE(ours->CapturedAt.has_value()) << when;
      EXPECT_EQ(wallTime(*ours->CapturedAt), when);
    } else {
      EXPECT_FALSE(ours->CapturedAt.has_value()) << when;
    }
  }
  // Counts only the files both tools read, so unreadable samples cannot satisfy the earlier size
  // check alone.
  EXPECT_GE(compared, 12);
}

}  // namespace
}  // namespace brivanto::jpeg
