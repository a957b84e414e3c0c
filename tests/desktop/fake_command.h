// SPDX-License-Identifier: GPL-3.0-or-later
// A fake program on a temporary PATH, so tests see how a command was run
// without running the real one.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "testsupport/temp_folder.h"

namespace brivanto::desktop::testing {

class FakePath {
 public:
  FakePath() : oldPath_(getenv("PATH") ? getenv("PATH") : "") {
    setenv("PATH", (bin_.path() + ":/usr/bin:/bin").c_str(), 1);
  }
  ~FakePath() { setenv("PATH", oldPath_.c_str(), 1); }

  // A command that records its arguments (one a line) in argsFile(name),
  // then runs `script`.
  void add(const std::string& name, const std::string& script = "exit 0") {
    std::string path = bin_.file(name);
    testsupport::writeFile(path, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " +
                                     argsFile(name) + "\n" + script + "\n");
    chmod(path.c_str(), 0755);
  }
  std::string argsFile(const std::string& name) const { return bin_.file(name + ".args"); }
  bool ran(const std::string& name) const { return testsupport::fileExists(argsFile(name)); }
  std::string args(const std::string& name) const { return testsupport::readFile(argsFile(name)); }
  std::string dir() const { return bin_.path(); }

 private:
  testsupport::TempFolder bin_;
  std::string oldPath_;
};

}  // namespace brivanto::desktop::testing
