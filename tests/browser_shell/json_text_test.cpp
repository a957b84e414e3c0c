#include "shell/browser/json_text.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace brivanto::shell::browser {
namespace {

TEST(JsonString, EscapesAndStaysValid) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"", R"("")"},
      {"/home/ann/Photos", R"("/home/ann/Photos")"},
      {"Выберите папку", "\"Выберите папку\""},
      {"say \"hi\" \\ there", R"("say \"hi\" \\ there")"},
      {"a\nb\tc\rd\be\ff", R"("a\nb\tc\rd\be\ff")"},
      {std::string("\x01\x1f\x7f", 3), R"("\u0001\u001f\u007f")"},
      {std::string("nul\0x", 5), R"("nul\u0000x")"},
      {"emoji 📷", "\"emoji 📷\""},
      // Not UTF-8: a lone continuation byte, a truncated sequence, an overlong
      // slash and a surrogate, each byte as U+EF00 + byte.
      {"bad\x80", "\"bad\xEE\xBE\x80\""},
      {"cut\xD0", "\"cut\xEE\xBF\x90\""},
      {"\xC0\xAF", "\"\xEE\xBF\x80\xEE\xBE\xAF\""},
      {"\xED\xA0\x80", "\"\xEE\xBF\xAD\xEE\xBE\xA0\xEE\xBE\x80\""},
      // A real U+EF80 travels as its three bytes, so the form stays lossless.
      {"\xEE\xBE\x80", "\"\xEE\xBF\xAE\xEE\xBE\xBE\xEE\xBE\x80\""},
  };
  for (const auto& c : cases) {
    std::string got = jsonString(c.in);
    EXPECT_EQ(got, c.want) << c.in;
    EXPECT_TRUE(nlohmann::json::accept(got)) << got;
  }
  EXPECT_EQ(nlohmann::json::parse(jsonString("q\"\\\n/Ёж")).get<std::string>(), "q\"\\\n/Ёж");
}

}  // namespace
}  // namespace brivanto::shell::browser
