// SPDX-License-Identifier: GPL-3.0-or-later
// The pieces of the static-file responder that are rules on text.
#include <gtest/gtest.h>

#include "server/file_responder.h"
#include "server/url_path.h"

namespace brivanto::server {
namespace {

// Each case gives parseRange one Range value and a file size; out is compared only for Ok results.
// A range is {start, length}: "bytes=-3" on 10 bytes is {7, 3}, the last three bytes, and
// "bytes=5-99" is clipped to {5, 5}. A suffix longer than the file covers all of it, a start at or
// past the end is Unsatisfiable, and an unsatisfiable part beside a good one is dropped. A
// reversed pair, a non-digit, a missing dash, an empty list, an overflowing number or another unit
// is Malformed.
TEST(FileResponderTest, RangeValues) {
  using R = std::vector<ByteRange>;
  struct Case {
    const char* value;
    std::uint64_t size;
    RangeParse result;
    R ranges;
  } cases[] = {
      {"bytes=0-0", 10, RangeParse::Ok, R{{0, 1}}},
      {"bytes=2-", 10, RangeParse::Ok, R{{2, 8}}},
      {"bytes=-3", 10, RangeParse::Ok, R{{7, 3}}},
      {"bytes=-30", 10, RangeParse::Ok, R{{0, 10}}},
      {"bytes=5-99", 10, RangeParse::Ok, R{{5, 5}}},
      {"bytes= 1-2 , 4-4", 10, RangeParse::Ok, R{{1, 2}, {4, 1}}},
      {"bytes=20-30,1-1", 10, RangeParse::Ok, R{{1, 1}}},  // the unsatisfiable part dropped
      {"bytes=10-", 10, RangeParse::Unsatisfiable, R{}},
      {"bytes=-0", 10, RangeParse::Unsatisfiable, R{}},
      {"bytes=0-", 0, RangeParse::Unsatisfiable, R{}},
      {"bytes=3-2", 10, RangeParse::Malformed, R{}},
      {"bytes=x-2", 10, RangeParse::Malformed, R{}},
      {"bytes=1", 10, RangeParse::Malformed, R{}},
      {"bytes=", 10, RangeParse::Malformed, R{}},
      {"bytes=-", 10, RangeParse::Malformed, R{}},
      {"bytes=99999999999999999999-", 10, RangeParse::Malformed, R{}},
      {"items=0-1", 10, RangeParse::Malformed, R{}},
  };
  for (const auto& c : cases) {
    // The value is traced so a failing expectation names the case it came from.
    SCOPED_TRACE(c.value);
    R out;
    EXPECT_EQ(parseRange(c.value, c.size, out), c.result);
    if (c.result == RangeParse::Ok) {
      EXPECT_EQ(out, c.ranges);
    }
  }
}

TEST(FileResponderTest, DatesAndContentTypes) {
  // httpDate and parseHTTPDate must agree on this instant, and each of the three accepted forms
  // must parse back to it.
  EXPECT_EQ(httpDate(784111777), "Sun, 06 Nov 1994 08:49:37 GMT");
  for (const char* form :
       {"Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT", "Sun Nov  6 08:49:37 1994"}) {
    EXPECT_EQ(parseHTTPDate(form), std::optional<std::time_t>(784111777)) << form;
  }
  // Text that is no date at all gives nullopt rather than a time.
  EXPECT_EQ(parseHTTPDate("yesterday"), std::nullopt);

  // Extensions match without regard to case, as the upper-case ".JPG" shows.
  EXPECT_EQ(contentTypeByExtension("/a/B.JPG"), "image/jpeg");
  EXPECT_EQ(contentTypeByExtension("/a/b.heic"), "image/heic");
  EXPECT_EQ(contentTypeByExtension("/a/page.html"), "");  // never a page that would run in ours
  EXPECT_EQ(sniffContentType("\xFF\xD8\xFF\xE0rest"), "image/jpeg");
  EXPECT_EQ(sniffContentType(std::string("\x89PNG\r\n\x1A\n", 8)), "image/png");
  // The explicit length keeps the leading zero bytes, where a plain char pointer would end at the
  // first of them.
  EXPECT_EQ(sniffContentType(std::string("\0\0\0\x18"
                                         "ftypheic",
                                         12)),
            "image/heic");
  // Markup never comes back as HTML, only as plain UTF-8 text.
  EXPECT_EQ(sniffContentType("<html><script>alert(1)</script>"), "text/plain; charset=utf-8");
  // A leading header that is not matched falls back to application/octet-stream.
  EXPECT_EQ(sniffContentType(std::string("II*\0\x08\0\0\0", 8)), "application/octet-stream");
}

// decodeURLPath decodes each escape exactly once and leaves '+' as it is; an escaped slash in
// either case becomes a real one, and an escape cut short or with a non-hex digit makes the whole
// path nullopt.
TEST(FileResponderTest, URLPathDecoding) {
  struct Case {
    const char* in;
    std::optional<std::string> out;
  } cases[] = {
      {"/a/b.jpg", "/a/b.jpg"},     {"/a%20b+c.jpg", "/a b+c.jpg"},
      {"/x%2541.jpg", "/x%41.jpg"},  // once only
      {"%2Fhome%2fme", "/home/me"}, {"/caf%C3%A9", "/caf\xC3\xA9"},
      {"/bad%", std::nullopt},      {"/bad%4", std::nullopt},
      {"/bad%g1", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(decodeURLPath(c.in), c.out) << c.in;
  // containsDotDot matches ".." only as a whole path segment, so "..b" and "c.." do not count.
  EXPECT_TRUE(containsDotDot("/a/../b"));
  EXPECT_TRUE(containsDotDot(".."));
  EXPECT_TRUE(containsDotDot("/a/.."));
  EXPECT_FALSE(containsDotDot("/a/..b/c.."));
}

}  // namespace
}  // namespace brivanto::server
