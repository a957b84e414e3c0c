// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "support/log.h"

namespace brivanto::log {
namespace {

// While alive, every log line goes into lines; on destruction the sink is reset to nullptr. Each
// instance replaces the sink, so two must not be alive at once.
struct Captured {
  std::vector<std::string> lines;
  Captured() {
    setSink([this](std::string_view l) { lines.emplace_back(l); });
  }
  ~Captured() { setSink(nullptr); }
};

TEST(LogTest, LineLoggerPrefixesLocalDateAndTime) {
  Captured c;
  // Expected output: local "YYYY/MM/DD HH:MM:SS", a space, the formatted message and a trailing
  // newline.
  linef("settings load error: {}", "decode settings: unexpected end of JSON input");
  ASSERT_EQ(c.lines.size(), 1u);
  EXPECT_TRUE(std::regex_match(
      c.lines[0],
      std::regex(
          R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} settings load error: decode settings: unexpected end of JSON input\n)")))
      << c.lines[0];
}

TEST(LogTest, StructuredRecordsAreKeyValueLinesAtInfoAndAbove) {
  Captured c;
  Structured logger;
  logger.debug("saving XMP file", {{"path", "/p/a.xmp"}});
  // Values that contain spaces or quotes are quoted, with inner quotes escaped. The record also
  // carries a millisecond timestamp with a zone, the level, and this file and line as the source.
  logger.error("error parsing XMP file", {{"path", "/p/IMG 1.xmp"}, {"err", "XML syntax error: \"x\""}});
  logger.info("plain", {{"path", "/p/Фото.xmp"}, {"err", ""}});
  ASSERT_EQ(c.lines.size(), 2u);  // debug is below the threshold
  EXPECT_TRUE(std::regex_match(
      c.lines[0],
      std::regex(R"(time=\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}(Z|[+-]\d{2}:\d{2}) level=ERROR )"
                 R"(source=[^ ]*log_test\.cpp:\d+ msg="error parsing XMP file" path="/p/IMG 1\.xmp" )"
                 R"(err="XML syntax error: \\"x\\""\n)")))
      << c.lines[0];
  EXPECT_NE(c.lines[1].find(" level=INFO "), std::string::npos);
  // Plain values stay bare, non-ASCII included, while an empty value is written as "".
  EXPECT_NE(c.lines[1].find(" msg=plain path=/p/Фото.xmp err=\"\"\n"), std::string::npos) << c.lines[1];
}

}  // namespace
}  // namespace brivanto::log
