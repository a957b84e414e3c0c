// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace brivanto::utf8 {
namespace {

bool validUTF8(const std::string& s) {
  for (std::size_t i = 0; i < s.size();) {
    std::size_t n;
    if (decode(s, i, n) == kInvalid) return false;
    i += n;
  }
  return true;
}

// Names found on old cards and disks, and bytes that are no text at all.
TEST(Utf8Test, EscapedBytesComeBackByteForByte) {
  const std::string names[] = {
      "/photos/IMG_0001.CR2",
      "/фото/май.jpg",
      "/old/\xCE\xF2\xEF\xF3\xF1\xEA.jpg",  // "Отпуск" in Windows-1251
      "/old/\xEF\xD4\xD0\xD5\xD3\xCB.jpg",  // "Отпуск" in KOI8-R
      "bad\xFF\xFE.jpg",
      "cut\xD0",
      "\xC0\xAF overlong",
      "\xED\xA0\x80 surrogate",
      "\xEE\xBE\x80 a real U+EF80",
      "\xEE\xBF\xBF\xEE\xBE",
      std::string("nul\0x", 5),
      std::string(250, '\xE9'),
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    std::string escaped = escapeBytes(name);
    EXPECT_TRUE(validUTF8(escaped));
    EXPECT_EQ(unescapeBytes(escaped), name);
  }
  // Valid UTF-8 outside the escape range travels unchanged.
  EXPECT_EQ(escapeBytes("/фото/май 📷.jpg"), "/фото/май 📷.jpg");
  EXPECT_EQ(escapeBytes("a\xFF"), "a\xEE\xBF\xBF");
  EXPECT_EQ(unescapeBytes("a\xEE\xBE\x80\xEE\xBF\xBF"), "a\x80\xFF");
}

TEST(Utf8Test, ReadableGuessesTheLegacyEncodingPerPathElement) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"/фото/май.jpg", "/фото/май.jpg"},
      {"\xCE\xF2\xEF\xF3\xF1\xEA 2005.jpg", "Отпуск 2005.jpg"},  // Windows-1251
      {"\xEF\xD4\xD0\xD5\xD3\xCB 2005.jpg", "Отпуск 2005.jpg"},  // KOI8-R
      {"\xC4\xC5\xCD\xDC \xD0\xCE\xC6\xC4\xC5\xCD\xC8\xDF.JPG",
       "ДЕНЬ РОЖДЕНИЯ.JPG"},                                                   // Windows-1251 capitals
      {"caf\xE9.jpg", "café.jpg"},                                             // Windows-1252
      {"/home/анна/\xEC\xEE\xF0\xE5/IMG_1.JPG", "/home/анна/море/IMG_1.JPG"},  // only the bad element
      {"x\x01\xFF.jpg", "x\x01\xEF\xBF\xBD.jpg"},                              // no guess fits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(readable(c.in), c.want);
  }
}

}  // namespace
}  // namespace brivanto::utf8
