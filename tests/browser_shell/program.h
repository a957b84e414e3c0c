// SPDX-License-Identifier: GPL-3.0-or-later
// The program itself in browser mode, for tests that watch it from outside:
// started with its own config, cache and token, answered over HTTP, then
// sent SIGTERM and waited for with a deadline (a hang guard, not a timing).
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <httplib.h>

#include <string>

namespace brivanto::testing {

inline constexpr const char* kProgramToken = "hostile-files-test-token";

struct Ended {
  bool exited = false;       // within the deadline
  int status = 0;            // as waitpid reports it
  long peakResidentKiB = 0;  // the run's high-water mark of resident memory
};

class Program {
 public:
  // `home` holds the config, cache and log; stderr goes to home/stderr.log.
  explicit Program(const std::string& home);
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  bool started() const { return port_ > 0; }
  // A client whose reads give up after ten seconds: an answer that does not
  // come by then is a hang.
  httplib::Client client() const;
  httplib::Headers auth() const { return {{"X-Brivanto-Token", kProgramToken}}; }
  httplib::Result call(const std::string& method, const std::string& jsonArgs) const;
  httplib::Result get(const std::string& target) const;

  // SIGTERM, then waits up to ten seconds for the exit; a program still
  // running then is killed and reported as not exited.
  Ended quit();

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

// The path as a URL path, each byte outside the unreserved set escaped.
std::string urlPath(const std::string& path);
// A JSON string literal for `text`.
std::string jsonString(const std::string& text);

}  // namespace brivanto::testing
