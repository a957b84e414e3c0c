// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "shell/gtk/key_repeat.h"

namespace brivanto::shell::gtk {
namespace {

TEST(KeyRepeatWatch, OnlyTheReleaseOfARepeatingKeyEndsRepeats) {
  // 'p' = press, 'r' = release, then the keycode; `ends` marks the releases
  // that should tell the page.
  struct Step {
    char what;
    unsigned key;
    bool ends = false;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"a tap", {{'p', 114}, {'r', 114}}},
      {"a hold", {{'p', 114}, {'p', 114}, {'p', 114}, {'r', 114, true}}},
      {"a tap after a hold", {{'p', 114}, {'p', 114}, {'r', 114, true}, {'p', 114}, {'r', 114}}},
      // Shift held, then the arrow held: only the arrow repeats.
      {"a modifier let go first", {{'p', 50}, {'p', 114}, {'p', 114}, {'r', 50}, {'r', 114, true}}},
      // A second key pressed during a hold takes over the repeating.
      {"another key", {{'p', 114}, {'p', 114}, {'p', 10}, {'r', 114}, {'p', 10}, {'r', 10, true}}},
      {"a stray release", {{'r', 114}, {'p', 113}, {'r', 114}, {'r', 113}}},
  };
  for (const auto& c : cases) {
    KeyRepeatWatch watch;
    int step = 0;
    for (const auto& s : c.steps) {
      ++step;
      if (s.what == 'p') {
        watch.pressed(s.key);
        continue;
      }
      EXPECT_EQ(watch.released(s.key), s.ends) << c.name << ", step " << step;
    }
  }
}

}  // namespace
}  // namespace brivanto::shell::gtk
