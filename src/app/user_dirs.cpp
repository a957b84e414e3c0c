// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop's well-known user folders.
#include "app/user_dirs.h"

#include <sys/stat.h>

#include <cstdlib>

#include "support/fs.h"

namespace brivanto::app {

namespace {

// Strips leading spaces and tabs, and trailing spaces, tabs and '\r', so a line from a file with
// CRLF endings loses its carriage return; a view that is only blanks becomes empty.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// True only when stat succeeds and reports a directory; stat follows symbolic links, so a link to
// a folder also counts.
bool isDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string userDirFromConfig(std::string_view contents, std::string_view key, std::string_view home) {
  std::string found;
  // Each pass cuts off one line up to the next '\n'; a last line with no newline takes the rest of
  // the text, and the view is then emptied to end the loop.
  while (!contents.empty()) {
    auto end = contents.find('\n');
    std::string_view line = trim(contents.substr(0, end));
    contents = end == std::string_view::npos ? std::string_view() : contents.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;
    auto eq = line.find('=');
    // The key is compared after trimming, so "  XDG_PICTURES_DIR = ..." still matches; lines
    // without '=' are skipped.
    if (eq == std::string_view::npos || trim(line.substr(0, eq)) != key) continue;
    std::string_view value = trim(line.substr(eq + 1));
    // The format allows only "$HOME/…" or "/…", in double quotes.
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
    value = value.substr(1, value.size() - 2);
    std::string path;
    // Only "$HOME" itself or "$HOME/" followed by more text is accepted, so "$HOMEX" is refused;
    // substr(5) drops the five characters of "$HOME", so with home "/home/u" the value
    // "$HOME/Pictures" becomes "/home/u/Pictures".
    if (value == "$HOME" || value.starts_with("$HOME/")) {
      path = std::string(home) + std::string(value.substr(5));
    } else if (value.starts_with('/')) {
      path = std::string(value);
    } else {
      continue;
    }
    std::string unescaped;
    // A backslash is dropped and the character after it is kept as it is, so `a\"b` becomes `a"b`;
    // a lone backslash at the very end is kept.
    for (size_t i = 0; i < path.size(); ++i) {
      if (path[i] == '\\' && i + 1 < path.size()) ++i;
      unescaped += path[i];
    }
    found = fs::cleanPath(unescaped);  // the last line for a key wins
  }
  // Both sides are cleaned, so "$HOME" and "$HOME/" both compare equal to the home folder and give
  // "".
  if (found == fs::cleanPath(home)) return "";
  return found;
}

std::string picturesDir() {
  std::string home = fs::homeDir();
  std::string config;
  // XDG_CONFIG_HOME is used only when it is an absolute path; an unset, empty or relative value
  // falls back to ~/.config.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') {
    config = xdg;
  } else if (!home.empty()) {
    config = home + "/.config";
  } else {
    return "";
  }
  auto text = fs::readFile(fs::joinPath(config, "user-dirs.dirs"));
  if (!text) return "";
  std::string dir = userDirFromConfig(*text, "XDG_PICTURES_DIR", home);
  // A configured folder that does not exist (or is not a directory) gives "" as well.
  return !dir.empty() && isDirectory(dir) ? dir : "";
}

}  // namespace brivanto::app
