// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <set>

#include <nlohmann/json.hpp>

#include "app/bindings.h"
#include "fakes.h"
#include "testsupport/jpeg_fixture.h"
#include "testsupport/temp_folder.h"

namespace brivanto::app {
namespace {

using nlohmann::json;
using testing::FakeShell;
using testsupport::TempFolder;
using testsupport::writeFile;

// Sets an environment variable for one test.
class ScopedEnv {
 public:
  // name_ keeps only the pointer, so name must outlive this object, as a string literal does.
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  // Restores the earlier value, or removes the variable if it had none.
  ~ScopedEnv() { old_ ? (void)::setenv(name_, old_->c_str(), 1) : (void)::unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Wraps body in the RDF Description element of a minimal XMP packet.
std::string sidecar(const std::string& body) {
  return R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">)"
         R"(<rdf:Description rdf:about="" xmlns:xmp="http://ns.adobe.com/xap/1.0/">)" +
         body + "</rdf:Description></rdf:RDF></x:xmpmeta>";
}

class Listing : public ::testing::Test {
 protected:
  void SetUp() override {
    app->startup(shell, Context::background());
    // Thumbnail work shows up among the events, so its order can be checked.
    app->setThumbPreGenerator([this](const std::string& path) {
      std::lock_guard lock(shell.mu);
      shell.events.push_back("thumb " + path);
    });
  }
  std::vector<json> progressEvents() {
    std::lock_guard lock(shell.mu);
    std::vector<json> out;
    for (const auto& e : shell.events) {
      // substr(14) skips "list:progress " (14 characters), and at(0) takes the single payload
      // object from the array.
      if (e.starts_with("list:progress ")) out.push_back(json::parse(e.substr(14)).at(0));
    }
    return out;
  }
  // Goes through the JSON binding layer, so the results are the exact serialized bodies.
  CallReply call(const char* method, const json& args) { return callBound(*app, method, args.dump()); }

  testing::TempConfig config;
  std::unique_ptr<App> app = testing::newTestApp();
  FakeShell shell;
  TempFolder dir;
};

TEST_F(Listing, EmptyFolderAndEmptySelection) {
  EXPECT_EQ(call("ListFiles", json::array({dir.path()})).body, R"({"result":[]})");
  EXPECT_EQ(call("ListFilesForSelection", json::array({json::array()})).body, R"({"result":[]})");
  EXPECT_EQ(call("ListFilesForSelection", json::array({nullptr})).body, R"({"result":[]})");
  std::lock_guard lock(shell.mu);
  // Each call sends one 0-of-0 event even when there is nothing to list, and a null selection
  // counts as empty.
  EXPECT_EQ(shell.events,
            std::vector<std::string>(3, R"(list:progress [{"current":0,"total":0,"fileName":""}])"));
}

TEST_F(Listing, MissingFolderFailsWithoutEvents) {
  auto r = call("ListFiles", json::array({dir.file("gone")}));
  EXPECT_EQ(r.body, R"({"error":"open )" + dir.file("gone") + R"(: no such file or directory"})");
  EXPECT_TRUE(progressEvents().empty());
}

TEST_F(Listing, OneFrameWithItsMarks) {
  writeFile(dir.file("IMG_1.CR2"), "raw");
  writeFile(dir.file("IMG_1.JPG"), testsupport::tinyJPEG());
  writeFile(dir.file("IMG_1.xmp"), sidecar("<xmp:Rating>3</xmp:Rating><xmp:Label>Green</xmp:Label>"));
  EXPECT_EQ(call("ListFiles", json::array({dir.path()})).body,
            R"({"result":[{"Path":")" + dir.file("IMG_1.CR2") +
                R"(","Name":"IMG_1.CR2","Rating":3,"Label":"Green","HasCompanion":true}]})");
  std::lock_guard lock(shell.mu);
  // The order is: a start event with current 0, then thumbnail work for the frame, then its finish
  // event.
  EXPECT_EQ(shell.events, (std::vector<std::string>{
                              R"(list:progress [{"current":0,"total":1,"fileName":""}])",
                              "thumb " + dir.file("IMG_1.CR2"),
                              R"(list:progress [{"current":1,"total":1,"fileName":"IMG_1.CR2"}])",
                          }));
}

TEST_F(Listing, MarksFromSidecarsEmbeddedPacketsOrNone) {
  // Here the rating is an attribute on Description, inside a packet embedded in the JPEG rather
  // than in a sidecar.
  writeFile(dir.file("a.jpg"),
            testsupport::withXMP(testsupport::tinyJPEG(),
                                 sidecar("").replace(sidecar("").find("rdf:about"), 0, "xmp:Rating=\"4\" ")));
  writeFile(dir.file("b.NEF"), "raw");
  // Negative ratings are read as they are.
  writeFile(dir.file("b.NEF.xmp"), sidecar("<xmp:Rating>-1</xmp:Rating>"));
  writeFile(dir.file("c.png"), "png");
  writeFile(dir.file("d.jpg"), testsupport::tinyJPEG());
  // Cut short after its rating: the file does not parse, so the rating is not trusted.
  std::string cut = sidecar("<xmp:Rating>5</xmp:Rating>");
  // Dropping the last 20 characters leaves XML that does not parse, so d.jpg gets rating 0 instead
  // of 5.
  writeFile(dir.file("d.xmp"), cut.substr(0, cut.size() - 20));
  auto files = app->ListFiles(dir.path());
  ASSERT_TRUE(files);
  std::vector<std::tuple<std::string, int, std::string>> got;
  for (const auto& f : *files) got.emplace_back(f.Name, f.Rating, f.Label);
  using T = std::tuple<std::string, int, std::string>;
  EXPECT_EQ(got,
            (std::vector<T>{T{"a.jpg", 4, ""}, T{"b.NEF", -1, ""}, T{"c.png", 0, ""}, T{"d.jpg", 0, ""}}));
}

TEST_F(Listing, HundredFramesGiveEveryProgressValueOnceAndKeepTheirOrder) {
  std::vector<std::string> names;
  for (int i = 0; i < 100; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "IMG_%04d.jpg", i);
    names.push_back(name);
    writeFile(dir.file(name), "");
    // Every third frame gets a sidecar with rating i % 6, which is 0 or 3: i=3 gives 3, i=6 gives
    // 0, i=9 gives 3.
    if (i % 3 == 0)
      writeFile(dir.file(std::string(name, 8) + ".xmp"),
                sidecar("<xmp:Rating>" + std::to_string(i % 6) + "</xmp:Rating>"));
  }
  auto files = app->ListFiles(dir.path());
  ASSERT_TRUE(files);
  ASSERT_EQ(files->size(), 100u);
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ((*files)[i].Name, names[i]);
    // Listing order follows the name order even though progress events may not.
    EXPECT_EQ((*files)[i].Rating, i % 3 == 0 ? i % 6 : 0) << names[i];
  }

  auto events = progressEvents();
  // 101 events are one start event plus one event per file.
  ASSERT_EQ(events.size(), 101u);
  std::map<int, std::string> byCurrent;
  for (const auto& e : events) {
    EXPECT_EQ(e["total"], 100);
    // emplace fails on a repeated current value, so each count from 0 to 100 appears exactly once,
    // whatever order the events arrive in.
    EXPECT_TRUE(byCurrent.emplace(e["current"].get<int>(), e["fileName"]).second) << e.dump();
  }
  ASSERT_EQ(byCurrent.size(), 101u);
  EXPECT_EQ(byCurrent.begin()->first, 0);
  EXPECT_EQ(byCurrent.rbegin()->first, 100);
  EXPECT_EQ(byCurrent[0], "");
  std::set<std::string> named;
  for (const auto& [current, name] : byCurrent) {
    if (current > 0) named.insert(name);
  }
  EXPECT_EQ(named, std::set<std::string>(names.begin(), names.end()));
}

TEST_F(Listing, FirstFramesGetTheirThumbnailsBeforeTheirEvent) {
  // Names f100..f159 all have the same width, so name order matches number order.
  for (int i = 0; i < 60; ++i) writeFile(dir.file("f" + std::to_string(100 + i) + ".jpg"), "");
  ASSERT_TRUE(app->ListFiles(dir.path()));
  std::vector<std::string> log;
  {
    std::lock_guard lock(shell.mu);
    log = shell.events;
  }
  // Entry name -> position of its thumbnail work and of its event in the log.
  std::map<std::string, std::size_t> thumbAt;
  std::map<int, std::string> finishedAs;
  for (std::size_t i = 0; i < log.size(); ++i) {
    if (log[i].starts_with("thumb ")) {
      // Thumbnail entries carry the full path; the key is the part after the last '/'.
      thumbAt[log[i].substr(log[i].rfind('/') + 1)] = i;
    } else {
      // Any other entry is a progress event.
      auto e = json::parse(log[i].substr(14)).at(0);
      std::string name = e["fileName"];
      finishedAs[e["current"]] = name;
      // If this entry got thumbnail work, that work must come before its event.
      if (thumbAt.contains(name)) {
        EXPECT_LT(thumbAt[name], i) << name;
      }
    }
  }
  EXPECT_GE(thumbAt.size(), 16u);
  EXPECT_LE(thumbAt.size(), 35u);
  // The entries that finished as 1 through 16 all got thumbnails.
  for (int n = 1; n <= 16; ++n) EXPECT_TRUE(thumbAt.contains(finishedAs[n])) << "entry finished as " << n;
}

TEST_F(Listing, SelectionRereadsMarksAndKeepsMissingFrames) {
  writeFile(dir.file("a.jpg"), testsupport::tinyJPEG());
  writeFile(dir.file("a.xmp"), sidecar("<xmp:Rating>2</xmp:Rating>"));
  json selection = json::array({
      {{"Path", dir.file("a.jpg")},
       {"Name", "a.jpg"},
       {"Rating", 5},
       {"Label", "Red"},
       {"HasCompanion", false}},
      {{"Path", dir.file("gone.CR2")},
       {"Name", "gone.CR2"},
       {"Rating", 3},
       {"Label", "Blue"},
       {"HasCompanion", true}},
  });
  // Rating and Label are read again from disk, and the values sent in are ignored. The missing
  // file stays in the list with rating 0 and an empty label, but HasCompanion keeps the true it
  // was given.
  EXPECT_EQ(call("ListFilesForSelection", json::array({selection})).body,
            R"({"result":[{"Path":")" + dir.file("a.jpg") +
                R"(","Name":"a.jpg","Rating":2,"Label":"","HasCompanion":false},{"Path":")" +
                dir.file("gone.CR2") + R"(","Name":"gone.CR2","Rating":0,"Label":"","HasCompanion":true}]})");
  // There are three events: the start event plus one per selected entry.
  EXPECT_EQ(progressEvents().size(), 3u);
}

TEST(ListingThumbnails, FirstSixteenAreCachedWhenTheCallReturns) {
  testing::TempConfig config;
  TempFolder cache, photos;
  ScopedEnv cacheHome("XDG_CACHE_HOME", cache.path());
  // No recorder is installed here, so the real pre-generation writes into the cache under
  // XDG_CACHE_HOME.
  auto app = testing::newTestApp();  // the real pre-generation
  for (int i = 0; i < 40; ++i)
    writeFile(photos.file("p" + std::to_string(100 + i) + ".jpg"), testsupport::tinyJPEG(64, 48));
  ASSERT_TRUE(app->ListFiles(photos.path()));
  std::size_t cached = 0;
  // Counts the .jpg files anywhere under the cache folder.
  for (const auto& e : std::filesystem::recursive_directory_iterator(cache.path())) {
    if (e.is_regular_file() && e.path().extension() == ".jpg") ++cached;
  }
  // By the time ListFiles returns, at least 16 thumbnails are on disk.
  EXPECT_GE(cached, 16u);
  EXPECT_LE(cached, 35u);
}

}  // namespace
}  // namespace brivanto::app
