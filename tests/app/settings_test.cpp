// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <thread>

#include "app/settings.h"
#include "fakes.h"
#include "support/fs.h"
#include "support/log.h"

namespace brivanto::app {
namespace {

using testing::FakeShell;
using testing::TempConfig;

// Collects every line sent to log::setSink while the object lives. The destructor clears the sink
// with nullptr, so a later test never writes into this destroyed vector.
struct Logged {
  std::vector<std::string> lines;
  Logged() {
    log::setSink([this](std::string_view l) { lines.emplace_back(l); });
  }
  ~Logged() { log::setSink(nullptr); }
};

// Expected getter values for one case. The first three fields have no default and are given by
// every case. The later fields default to what startup yields with no file (keepZoom true, gap
// 1000 ms), so a case lists them only when it differs. logged is matched as a substring of the
// single log line, and "" means no line at all.
struct Seen {
  bool copyXMP, showAfterExport, autoAdvance;
  std::string logged;  // "" = no log line
  bool keepZoom = true, histogram = false;
  bool rawHistogram = false, frameScores = false;
  int burstGapMs = 1000;
};

// What startup makes of a settings file, seen through the bound getters.
TEST(SettingsTest, StartupReadsTheFileOrFallsBackToDefaults) {
  // nullopt writes no file at all. This differs from "", which writes an empty file and expects
  // "unexpected end of JSON input".
  struct Case {
    const char* name;
    std::optional<std::string> file;  // nullopt = no file
    Seen want;
  } cases[] = {
      {"no file", std::nullopt, {true, false, false, ""}},
      {"partial keys", R"({"copyXMP":false})", {false, false, false, ""}},
      {"other letter case", R"({"CopyXMP":false,"SHOWAFTEREXPORT":true})", {false, true, false, ""}},
      {"all keys",
       R"({"copyXMP":false,"showAfterExport":true,"autoAdvanceAfterImageChange":true})",
       {false, true, true, ""}},
      {"null keeps the default",
       R"({"copyXMP":null,"autoAdvanceAfterImageChange":true})",
       {true, false, true, ""}},
      {"null document: the defaults, no error", "null", {true, false, false, ""}},
      {"null document with white space", " null\n", {true, false, false, ""}},
      {"duplicate key: the last counts",
       R"({"copyXMP":false,"COPYXMP":true,"copyxmp":false})",
       {false, false, false, ""}},
      {"unknown keys ignored",
       R"({"x":{"copyXMP":false,"y":[1,{"z":null}]},"showAfterExport":true})",
       {true, true, false, ""}},
      {"wrong type",
       R"({"copyXMP":"no"})",
       {true, false, false, "settings load error: decode settings: cannot unmarshal string"}},
      {"wrong type after a good key",
       R"({"showAfterExport":true,"copyXMP":1})",
       {true, false, false, "settings load error: decode settings: cannot unmarshal number"}},
      {"empty file",
       "",
       {true, false, false, "settings load error: decode settings: unexpected end of JSON input"}},
      {"array document",
       "[]",
       {true, false, false, "settings load error: decode settings: cannot unmarshal array"}},
      {"number document",
       "5",
       {true, false, false, "settings load error: decode settings: cannot unmarshal number"}},
      {"string document",
       R"("x")",
       {true, false, false, "settings load error: decode settings: cannot unmarshal string"}},
      {"not JSON", "{copyXMP:false}", {true, false, false, "settings load error: decode settings: "}},
      {"viewer switches",
       R"({"keepZoomBetweenFrames":false,"showHistogram":true})",
       {true, false, false, "", false, true}},
      {"viewer switch of the wrong type",
       R"({"showHistogram":1})",
       {true, false, false, "settings load error: decode settings: cannot unmarshal number", true, false}},
      {"histogram source and the strip's burst choices",
       R"({"showRawHistogram":true,"showFrameScores":true,"burstGapMs":2500})",
       {true, false, false, "", true, false, true, true, 2500}},
      {"gap under the least", R"({"burstGapMs":20})", {true, false, false, "", true, false, false, false, 100}},
      {"negative gap", R"({"burstGapMs":-3})", {true, false, false, "", true, false, false, false, 100}},
      {"gap over the most", R"({"burstGapMs":18446744073709551615})", {true, false, false, "", true, false, false, false, 10000}},
      {"fractional gap", R"({"burstGapMs":1234.6})", {true, false, false, "", true, false, false, false, 1235}},
      {"null gap keeps the default", R"({"burstGapMs":null})", {true, false, false, ""}},
      {"gap of the wrong type",
       R"({"showFrameScores":true,"burstGapMs":true})",
       {true, false, false, "settings load error: decode settings: cannot unmarshal bool into settings field burstGapMs of type int"}},
      {"switch given the gap's type",
       R"({"showRawHistogram":1500})",
       {true, false, false, "settings load error: decode settings: cannot unmarshal number into settings field showRawHistogram of type bool"}},
      {"keys of a later version are skipped, whatever their value",
       R"({"laterCount":5,"laterName":"x","showHistogram":true,"laterList":[1.5,"a",{"b":true}],"laterShare":0.25})",
       {true, false, false, "", true, true}},
      {"trailing garbage",
       R"({"copyXMP":false} x)",
       {true, false, false, "settings load error: decode settings: "}},
  };
  // Each case builds its own config folder, log capture, app and shell, so nothing from an earlier
  // case can reach these getters.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempConfig config;
    if (c.file) config.write(*c.file);
    // The capture starts after the file is written and before startup, so only lines produced by
    // startup are counted.
    Logged logged;
    auto app = testing::newTestApp();
    FakeShell shell;
    // startup reports a bad file through the log, not through a return value, and every getter
    // keeps its default. For example, "wrong type after a good key" still expects showAfterExport
    // false, so one bad key discards the whole file and not just that key.
    app->startup(shell, Context::background());
    EXPECT_EQ(app->GetCopyXMP(), c.want.copyXMP);
    EXPECT_EQ(app->GetShowAfterExport(), c.want.showAfterExport);
    EXPECT_EQ(app->GetAutoAdvanceAfterImageChange(), c.want.autoAdvance);
    EXPECT_EQ(app->GetKeepZoomBetweenFrames(), c.want.keepZoom);
    EXPECT_EQ(app->GetShowHistogram(), c.want.histogram);
    EXPECT_EQ(app->GetShowRawHistogram(), c.want.rawHistogram);
    EXPECT_EQ(app->GetShowFrameScores(), c.want.frameScores);
    // The gap is kept within 100..10000 ms and rounded, as the cases show: 20 and -3 give 100,
    // 18446744073709551615 gives 10000, and 1234.6 gives 1235.
    EXPECT_EQ(app->GetBurstGapMs(), c.want.burstGapMs);
    if (c.want.logged.empty()) {
      // The streamed lines[0] is evaluated only when the expectation fails, that is when lines is
      // non-empty, so an empty vector is never indexed.
      EXPECT_TRUE(logged.lines.empty()) << logged.lines[0];
    } else {
      // ASSERT ends this iteration before lines[0] is read when no line or several lines were
      // logged.
      ASSERT_EQ(logged.lines.size(), 1u);
      EXPECT_NE(logged.lines[0].find(c.want.logged), std::string::npos) << logged.lines[0];
    }
    // Reading never writes.
    if (!c.file) {
      // With no file, startup leaves the folder untouched; the defaults exist only in memory until
      // a setter runs.
      EXPECT_FALSE(std::filesystem::exists(config.settingsFile()));
    }
  }
}

TEST(SettingsTest, UnreadableFileIsReportedAndDefaultsUsed) {
  TempConfig config;
  // A directory at the settings path makes the read itself fail. A missing file stays silent, as
  // in the "no file" case.
  std::filesystem::create_directories(config.settingsFile());  // a folder where the file should be
  Logged logged;
  auto app = testing::newTestApp();
  FakeShell shell;
  app->startup(shell, Context::background());
  EXPECT_TRUE(app->GetCopyXMP());
  ASSERT_EQ(logged.lines.size(), 1u);
  EXPECT_NE(logged.lines[0].find("settings load error: read settings: read "), std::string::npos)
      << logged.lines[0];
}

TEST(SettingsTest, SetterWritesTheExactFileWithOwnerOnlyMode) {
  TempConfig config;
  auto app = testing::newTestApp();
  FakeShell shell;
  app->startup(shell, Context::background());
  ASSERT_TRUE(app->SetShowAfterExport(true));
  // The setter writes every key, not just the changed one. Keys come in a fixed order, in compact
  // form, with defaults for untouched values.
  EXPECT_EQ(*fs::readFile(config.settingsFile()),
            R"({"copyXMP":true,"showAfterExport":true,"autoAdvanceAfterImageChange":false,"keepZoomBetweenFrames":true,"showHistogram":false,"showRawHistogram":false,"showFrameScores":false,"burstGapMs":1000})");
  struct stat st {};
  ASSERT_EQ(::stat(config.settingsFile().c_str(), &st), 0);
  // A newly created file gets mode 0600; the mask 0777 drops the file-type bits from st_mode.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The setter also created the settings folder under config.dir.
  ASSERT_EQ(::stat((config.dir + "/config/Brivanto").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));

  // An existing file keeps its mode; an unchanged value is still written.
  ASSERT_EQ(::chmod(config.settingsFile().c_str(), 0640), 0);
  // The setter writes from the in-memory values, not from the file. The "{}" on disk does not
  // reset any key, and the file is rewritten even though showAfterExport was already true.
  config.write("{}");
  ASSERT_TRUE(app->SetShowAfterExport(true));
  EXPECT_EQ(*fs::readFile(config.settingsFile()),
            R"({"copyXMP":true,"showAfterExport":true,"autoAdvanceAfterImageChange":false,"keepZoomBetweenFrames":true,"showHistogram":false,"showRawHistogram":false,"showFrameScores":false,"burstGapMs":1000})");
  ASSERT_EQ(::stat(config.settingsFile().c_str(), &st), 0);
  // The 0640 mode set above survives the rewrite.
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  // The viewer switches are written in their place, after the others.
  ASSERT_TRUE(app->SetShowHistogram(true));
  // Each setter rewrites the whole file, so both switches show up in one read.
  ASSERT_TRUE(app->SetKeepZoomBetweenFrames(false));
  EXPECT_EQ(*fs::readFile(config.settingsFile()),
            R"({"copyXMP":true,"showAfterExport":true,"autoAdvanceAfterImageChange":false,"keepZoomBetweenFrames":false,"showHistogram":true,"showRawHistogram":false,"showFrameScores":false,"burstGapMs":1000})");

  // Then the histogram source and the strip's choices; a gap out of
  // bounds is brought within.
  ASSERT_TRUE(app->SetShowRawHistogram(true));
  ASSERT_TRUE(app->SetShowFrameScores(true));
  // 50000 is brought down to 10000 when it is set, and the getter shows that value at once. The
  // next call with 2300 is in range and is stored as given.
  ASSERT_TRUE(app->SetBurstGapMs(50000));
  EXPECT_EQ(app->GetBurstGapMs(), 10000);
  ASSERT_TRUE(app->SetBurstGapMs(2300));
  EXPECT_EQ(*fs::readFile(config.settingsFile()),
            R"({"copyXMP":true,"showAfterExport":true,"autoAdvanceAfterImageChange":false,"keepZoomBetweenFrames":false,"showHistogram":true,"showRawHistogram":true,"showFrameScores":true,"burstGapMs":2300})");

  // A new App reads back what was written.
  auto again = testing::newTestApp();
  again->startup(shell, Context::background());
  EXPECT_TRUE(again->GetShowAfterExport());
  EXPECT_TRUE(again->GetShowHistogram());
  EXPECT_FALSE(again->GetKeepZoomBetweenFrames());
  EXPECT_TRUE(again->GetShowRawHistogram());
  EXPECT_TRUE(again->GetShowFrameScores());
  EXPECT_EQ(again->GetBurstGapMs(), 2300);
}

TEST(SettingsTest, SettingsFileThatIsALinkIsWrittenThroughToItsTarget) {
  TempConfig config;
  std::string target = config.dir + "/dotfiles/brivanto.json";
  ASSERT_EQ(::mkdir((config.dir + "/dotfiles").c_str(), 0755), 0);
  config.write("{}");
  ASSERT_EQ(::unlink(config.settingsFile().c_str()), 0);
  // The link target is relative to the settings folder; "../../" climbs from there to config.dir,
  // then into dotfiles.
  ASSERT_EQ(::symlink("../../dotfiles/brivanto.json", config.settingsFile().c_str()), 0);
  auto app = testing::newTestApp();
  FakeShell shell;
  app->startup(shell, Context::background());
  ASSERT_TRUE(app->SetCopyXMP(false));
  struct stat st {};
  // lstat looks at the link itself. A write that replaced the path with a new file would leave a
  // regular file here instead.
  ASSERT_EQ(::lstat(config.settingsFile().c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced by a file";
  EXPECT_EQ(*fs::readFile(target),
            R"({"copyXMP":false,"showAfterExport":false,"autoAdvanceAfterImageChange":false,"keepZoomBetweenFrames":true,"showHistogram":false,"showRawHistogram":false,"showFrameScores":false,"burstGapMs":1000})");
}

TEST(SettingsTest, FailedSetterKeepsTheOldValue) {
  TempConfig config;
  // "Brivanto" is a file, so the settings folder cannot be made (root ignores
  // permission bits, so a read-only folder would not do).
  std::filesystem::create_directories(config.dir + "/config");
  // A regular file where the settings folder must go makes mkdir fail even for root, which would
  // ignore a read-only folder's permission bits.
  FILE* f = std::fopen((config.dir + "/config/Brivanto").c_str(), "w");
  std::fclose(f);
  auto app = testing::newTestApp();
  FakeShell shell;
  app->startup(shell, Context::background());
  auto r = app->SetCopyXMP(false);
  ASSERT_FALSE(r);
  // rfind with position 0 returns 0 only when the message starts with the prefix.
  EXPECT_EQ(r.error().message().rfind("create settings directory: mkdir ", 0), 0u) << r.error().message();
  // The in-memory value changes only after a successful write, so a failed setter leaves the
  // getter at true.
  EXPECT_TRUE(app->GetCopyXMP());
}

TEST(SettingsTest, SetterResolvesThePathWhenStartupCouldNot) {
  TempConfig config;
  ::unsetenv("XDG_CONFIG_HOME");
  ::unsetenv("HOME");
  testing::FakeShell shell;
  Logged logged;
  auto app = testing::newTestApp();
  app->startup(shell, Context::background());
  // With neither variable set, startup logs the path error once and carries on with defaults.
  ASSERT_EQ(logged.lines.size(), 1u);
  EXPECT_NE(
      logged.lines[0].find(
          "settings path error: get user config directory: neither $XDG_CONFIG_HOME nor $HOME are defined"),
      std::string::npos);
  // The setter tries to resolve the path again, fails the same way, and returns the error instead
  // of logging it.
  auto r = app->SetCopyXMP(false);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "get user config directory: neither $XDG_CONFIG_HOME nor $HOME are defined");

  ::setenv("XDG_CONFIG_HOME", "relative/dir", 1);
  // A relative $XDG_CONFIG_HOME is rejected outright. appSettingsPath is called directly here,
  // without any app state.
  EXPECT_EQ(appSettingsPath().error().message(),
            "get user config directory: path in $XDG_CONFIG_HOME is relative");

  ::setenv("XDG_CONFIG_HOME", (config.dir + "/config").c_str(), 1);
  // Once the variable names an absolute folder, the same app resolves the path on this call.
  // Startup's failure was not remembered.
  ASSERT_TRUE(app->SetCopyXMP(false));
  EXPECT_EQ(*fs::readFile(config.settingsFile()),
            R"({"copyXMP":false,"showAfterExport":false,"autoAdvanceAfterImageChange":false,"keepZoomBetweenFrames":true,"showHistogram":false,"showRawHistogram":false,"showFrameScores":false,"burstGapMs":1000})");
}

// Twenty rounds give the two threads repeated chances to interleave.
TEST(SettingsTest, ConcurrentSettersKeepBothChanges) {
  for (int round = 0; round < 20; ++round) {
    TempConfig config;
    auto app = testing::newTestApp();
    FakeShell shell;
    app->startup(shell, Context::background());
    // The threads change different keys. The expected file holds both changes, so neither write
    // may be built from a state that lacks the other's change.
    std::thread a([&] { ASSERT_TRUE(app->SetShowAfterExport(true)); });
    std::thread b([&] { ASSERT_TRUE(app->SetCopyXMP(false)); });
    a.join();
    b.join();
    EXPECT_FALSE(app->GetCopyXMP());
    EXPECT_TRUE(app->GetShowAfterExport());
    EXPECT_EQ(*fs::readFile(config.settingsFile()),
              R"({"copyXMP":false,"showAfterExport":true,"autoAdvanceAfterImageChange":false,"keepZoomBetweenFrames":true,"showHistogram":false,"showRawHistogram":false,"showFrameScores":false,"burstGapMs":1000})");
  }
}

}  // namespace
}  // namespace brivanto::app
