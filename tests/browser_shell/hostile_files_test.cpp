// Folders are untrusted input. Files made to hang or stall the program,
// sitting in a folder the user opens, must cost no more than their own
// picture: every request about them is answered (with the failure answer)
// and the program still quits.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "program.h"
#include "testsupport/temp_folder.h"

namespace brivanto::testing {
namespace {

using testsupport::readFile;
using testsupport::TempFolder;
using testsupport::writeFile;

bool contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

void expectCleanExit(const Ended& ended) {
  EXPECT_TRUE(ended.exited) << "the program did not quit";
  EXPECT_TRUE(WIFEXITED(ended.status) && WEXITSTATUS(ended.status) == 0) << "status " << ended.status;
}

TEST(HostileFiles, FifosNamedAsPhotographsAreAnsweredAndTheProgramStillQuits) {
  TempFolder home;
  const std::string folder = home.file("photos");
  const std::string exportTo = home.file("export");
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  // Opening any of these for reading waits for a writer that never comes.
  const std::array<std::string, 6> names = {"a.png", "b.tif", "c.heic", "d.cr2", "e.nef", "f.jpg"};
  for (const auto& name : names) ASSERT_EQ(::mkfifo((folder + "/" + name).c_str(), 0644), 0) << name;

  Program program(home.path());
  ASSERT_TRUE(program.started()) << readFile(home.file("stderr.log"));

  auto listing = program.call("ListFiles", "[" + jsonString(folder) + "]");
  ASSERT_TRUE(listing) << "ListFiles did not answer";
  EXPECT_EQ(listing->status, 200);
  for (const auto& name : names) EXPECT_TRUE(contains(listing->body, "\"" + name + "\"")) << listing->body;

  // Each answer is the one a file that cannot be read gets.
  struct Request {
    const char* what;
    std::function<httplib::Result(const std::string& path)> send;
    std::function<void(const httplib::Response&)> check;
  };
  const std::vector<Request> requests = {
      {"thumbnail", [&](const std::string& p) { return program.get("/thumb" + urlPath(p)); },
       [](const httplib::Response& r) { EXPECT_EQ(r.status, 403); }},
      {"viewer image", [&](const std::string& p) { return program.get("/local" + urlPath(p) + "?mode=viewer"); },
       [](const httplib::Response& r) { EXPECT_EQ(r.status, 403); }},
      {"metadata", [&](const std::string& p) { return program.call("GetImageMetadata", "[" + jsonString(p) + "]"); },
       [](const httplib::Response& r) {
         EXPECT_EQ(r.status, 200);
         EXPECT_TRUE(contains(r.body, "\"error\"")) << r.body;
       }},
      {"export",
       [&](const std::string& p) {
         return program.call("ExportFiles", "[[" + jsonString(p) + "]," + jsonString(exportTo) + ",false]");
       },
       [](const httplib::Response& r) {
         EXPECT_EQ(r.status, 200);
         EXPECT_TRUE(contains(r.body, "not a regular file")) << r.body;
       }},
  };
  for (const auto& name : names) {
    for (const auto& request : requests) {
      SCOPED_TRACE(name + " " + request.what);
      auto answer = request.send(folder + "/" + name);
      ASSERT_TRUE(answer) << "no answer";
      request.check(*answer);
    }
  }
  expectCleanExit(program.quit());
}

}  // namespace
}  // namespace brivanto::testing
