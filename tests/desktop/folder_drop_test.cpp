// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "shell/gtk/folder_drop.h"

namespace brivanto::shell::gtk {
namespace {

TEST(FolderDrop, FirstLocalPathOfTheDroppedUris) {
  std::string host = g_get_host_name();
  struct Case {
    std::vector<std::string> uris;
    std::optional<std::string> expected;
  } cases[] = {
      {{}, std::nullopt},
      {{"file:///home/u/Card%201/DSC_0001.NEF"}, "/home/u/Card 1/DSC_0001.NEF"},
      {{"file:///%D0%81%D0%BB%D0%BA%D0%B0/a%23b%3F.jpg"}, "/Ёлка/a#b?.jpg"},
      {{"file://localhost/p/q"}, "/p/q"},
      {{"file://" + host + "/p/q"}, "/p/q"},
      // Remote or malformed entries are passed over.
      {{"https://example.com/a.jpg", "file://elsewhere.example/p", "/not/a/uri", "file:///a/b"}, "/a/b"},
      {{"smb://nas/photos"}, std::nullopt},
      // An escaped slash or NUL would change what the name means.
      {{"file:///a%2Fb", "file:///c%00d"}, std::nullopt},
      {{"file:///first", "file:///second"}, "/first"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(firstLocalPath(c.uris), c.expected) << (c.uris.empty() ? "(none)" : c.uris.front());
  }
}

}  // namespace
}  // namespace brivanto::shell::gtk
