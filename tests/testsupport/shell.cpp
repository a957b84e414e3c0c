// SPDX-License-Identifier: GPL-3.0-or-later
#include "testsupport/shell.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace brivanto::testsupport {

std::string shell(const std::string& command) {
  // pclose is the deleter, so the pipe is closed on the early return too.
  std::unique_ptr<FILE, decltype(&pclose)> p(popen(command.c_str(), "r"), &pclose);
  std::string out;
  if (!p) {
    ADD_FAILURE() << "cannot run " << command;
    return out;
  }
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p.get())) > 0) out.append(buf, n);
  // The pointer is released first so the pipe is not closed twice. ADD_FAILURE records the failure
  // but lets the test go on.
  const int status = pclose(p.release());
  if (status != 0) ADD_FAILURE() << "command failed (" << status << "): " << command;
  return out;
}

bool have(const std::string& tool) {
  // The tool's output is discarded; only the exit status of `command -v` counts.
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

std::string quoted(const std::string& path) {
  std::string out = "'";
  // Each single quote becomes '\'' (close, escaped quote, reopen): it's becomes 'it'\''s'.
  for (char c : path) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace brivanto::testsupport
