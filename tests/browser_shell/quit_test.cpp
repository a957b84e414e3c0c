// SPDX-License-Identifier: GPL-3.0-or-later
// The program as a user starts it: SIGTERM or SIGINT sent the moment the
// start line appears ends the run cleanly (exit status 0, no error, the
// settings file untouched), because the handlers are in place before the
// line is printed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "testsupport/temp_folder.h"

extern char** environ;

namespace {

using brivanto::testsupport::readFile;
using brivanto::testsupport::TempFolder;
using brivanto::testsupport::writeFile;

struct Started {
  pid_t pid = -1;
  std::string firstLine;
};

// Starts the program in browser mode and reads its start line.
Started start(const std::string& errLog) {
  int out[2];
  EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, errLog.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  const char* argv[] = {BRIVANTO_BINARY, "--browser", "--no-open", nullptr};
  Started run;
  EXPECT_EQ(::posix_spawn(&run.pid, BRIVANTO_BINARY, &actions, nullptr, const_cast<char**>(argv), environ),
            0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  char c;
  while (::read(out[0], &c, 1) == 1 && c != '\n') run.firstLine += c;
  ::close(out[0]);
  return run;
}

TEST(ProgramQuit, SignalRightAfterTheStartLineEndsTheRunCleanly) {
  TempFolder dir;
  ::setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", dir.file("cache").c_str(), 1);
  ::setenv("HOME", dir.path().c_str(), 1);
  ::unsetenv("BRIVANTO_TOKEN");
  const std::string settings =
      R"({"copyXMP":false,"showAfterExport":true,"autoAdvanceAfterImageChange":false})";
  writeFile(dir.file("config/Brivanto/settings.json"), settings);

  for (int sig : {SIGTERM, SIGINT, SIGTERM, SIGINT, SIGTERM, SIGTERM}) {
    SCOPED_TRACE(strsignal(sig));
    std::string errLog = dir.file("stderr.log");
    Started run = start(errLog);
    ASSERT_GT(run.pid, 0);
    ASSERT_TRUE(run.firstLine.starts_with("Brivanto: http://127.0.0.1:")) << run.firstLine;
    ASSERT_EQ(::kill(run.pid, sig), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(run.pid, &status, 0), run.pid);
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    if (WIFEXITED(status)) {
      EXPECT_EQ(WEXITSTATUS(status), 0) << readFile(errLog);
    }
    EXPECT_EQ(readFile(dir.file("config/Brivanto/settings.json")), settings);
    EXPECT_EQ(readFile(errLog).find("Error"), std::string::npos) << readFile(errLog);
  }
}

}  // namespace
