// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/dialog_request.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/utf8.h"

namespace brivanto::app {
namespace {

// Every text reaches the page as valid JSON and comes back to the same bytes
// through the bindings' lossless form.
TEST(FolderDialogRequest, EscapesAndStaysValid) {
  struct Case {
    std::string in, onPage;  // the bytes, the string the page reads
  } cases[] = {
      {"", ""},
      {"/home/ann/Photos", "/home/ann/Photos"},
      {"Выберите папку", "Выберите папку"},
      {"say \"hi\" \\ there", "say \"hi\" \\ there"},
      {"a\nb\tc\rd\be\ff", "a\nb\tc\rd\be\ff"},
      {std::string("\x01\x1f\x7f", 3), std::string("\x01\x1f\x7f", 3)},
      {std::string("nul\0x", 5), std::string("nul\0x", 5)},
      {"emoji 📷", "emoji 📷"},
      // Not UTF-8: a lone continuation byte, a truncated sequence, an overlong
      // slash and a surrogate, each byte as U+EF00 + byte.
      {"bad\x80", "bad\xEE\xBE\x80"},
      {"cut\xD0", "cut\xEE\xBF\x90"},
      {"\xC0\xAF", "\xEE\xBF\x80\xEE\xBE\xAF"},
      {"\xED\xA0\x80", "\xEE\xBF\xAD\xEE\xBE\xA0\xEE\xBE\x80"},
      // A real U+EF80 travels as its three bytes, so the form stays lossless.
      {"\xEE\xBE\x80", "\xEE\xBF\xAE\xEE\xBE\xBE\xEE\xBE\x80"},
  };
  for (const auto& c : cases) {
    FolderDialogOptions o;
    o.title = c.in;
    o.defaultDirectory = c.in;
    o.canCreateFolders = true;
    std::string got = folderDialogRequest(c.in, o);
    ASSERT_TRUE(nlohmann::json::accept(got)) << got;
    auto request = nlohmann::json::parse(got);
    ASSERT_TRUE(request.is_array());
    ASSERT_EQ(request.size(), 1u);
    for (const char* key : {"Id", "Title", "DefaultDirectory"}) {
      EXPECT_EQ(request[0][key].get<std::string>(), c.onPage) << key << " " << got;
      EXPECT_EQ(utf8::unescapeBytes(request[0][key].get<std::string>()), c.in) << key;
    }
    EXPECT_EQ(request[0]["CanCreateFolders"], true);
  }
}

TEST(FolderDialogRequest, FieldsInOrder) {
  FolderDialogOptions o;
  o.title = "Экспорт";
  o.defaultDirectory = "/p";
  EXPECT_EQ(folderDialogRequest("7", o),
            R"([{"Id":"7","Title":"Экспорт","DefaultDirectory":"/p","CanCreateFolders":false}])");
}

}  // namespace
}  // namespace brivanto::app
