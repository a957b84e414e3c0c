// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "core/xmp/decode.h"
#include "core/xmp/xmp.h"
#include "testsupport/dng_writer.h"
#include "testsupport/jpeg_fixture.h"
#include "testsupport/temp_folder.h"
#include "xmp_test_util.h"

namespace brivanto::xmp {
namespace {

using testing::CapturedLog;
using testing::foreignSidecar;
using testsupport::fileExists;
using testsupport::readFile;
using testsupport::TempFolder;
using testsupport::tinyJPEG;
using testsupport::withXMP;
using testsupport::writeFile;

// The exact bytes the encoder writes for one Description carrying these marks: the expected
// sidecar whenever a save rewrites the file whole.
std::string ours(int rating, const std::string& label) {
  XMPMetaEncode r;
  r.RDF.Description.push_back({std::string(kXMPNamespace), "", rating, label});
  return encodeSidecar(r);
}

// Minimal packet for withXMP to embed in a JPEG, carrying only a rating attribute.
std::string packetWithRating(int rating) {
  return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
         "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
         "<rdf:Description xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmp:Rating=\"" +
         std::to_string(rating) + "\"/></rdf:RDF></x:xmpmeta>";
}

TEST(Save, JpegWithEmbeddedRating) {
  TempFolder dir;
  writeFile(dir.file("IMG.JPG"), withXMP(tinyJPEG(), packetWithRating(4)));
  // With no sidecar yet, the marks come from the packet embedded in the JPEG.
  EXPECT_EQ(*GetImageMetadata(dir.file("IMG.JPG")), (Marks{4, ""}));

  // The label save writes a new sidecar that carries the embedded rating 4 together with the new
  // label.
  ASSERT_TRUE(SaveImageLabel(dir.file("IMG.JPG"), "Red"));
  EXPECT_EQ(readFile(dir.file("IMG.xmp")), ours(4, "Red"));

  // With the sidecar gone, the next save starts again from the embedded packet, which has no
  // label, so the result is rating 2 and an empty label.
  std::filesystem::remove(dir.file("IMG.xmp"));
  ASSERT_TRUE(SaveImageRating(dir.file("IMG.JPG"), 2));
  EXPECT_EQ(readFile(dir.file("IMG.xmp")), ours(2, ""));
}

TEST(Save, StartsFromTheEmptyRecord) {
  TempFolder dir;
  // A JPEG without a packet, a RAW file, and the other image kinds, none of
  // which the JPEG parser could read.
  writeFile(dir.file("a.jpg"), tinyJPEG());
  for (const char* name : {"b.CR2", "c.png", "d.TIFF", "e.heic", "f.HEIF"})
    writeFile(dir.file(name), "not a jpeg");
  for (const char* name : {"a.jpg", "b.CR2", "c.png", "d.TIFF", "e.heic", "f.HEIF"}) {
    SCOPED_TRACE(name);
    // None of these files carries a packet the reader can use, so each reads as the default
    // record.
    EXPECT_EQ(*GetImageMetadata(dir.file(name)), Marks{});
    ASSERT_TRUE(SaveImageRating(dir.file(name), -1));
    // Name up to the first dot; for example "d.TIFF" gives "d", whose sidecar is d.xmp.
    std::string stem(name, std::string_view(name).find('.'));
    EXPECT_EQ(readFile(dir.file(stem + ".xmp")), ours(-1, ""));
  }
  // A real RAW file (with a JPEG preview inside) gets no label from anywhere
  // without a sidecar.
  testsupport::dng::Options small;
  small.width = 64;
  small.height = 48;
  small.previewWidth = 32;
  small.previewHeight = 24;
  ASSERT_TRUE(testsupport::dng::write(dir.file("x.dng"), small));
  // The DNG's label read fails with the JPEG parse error, yet the metadata read of the same file
  // gives the empty record rather than an error.
  auto label = GetImageLabel(dir.file("x.dng"));
  ASSERT_FALSE(label);
  EXPECT_TRUE(label.error().message().starts_with("error parsing JPEG file: ")) << label.error().message();
  EXPECT_EQ(*GetImageMetadata(dir.file("x.dng")), Marks{});
}

TEST(Save, EachSaveKeepsTheOtherMark) {
  TempFolder dir;
  std::string photo = dir.file("IMG.CR2");
  ASSERT_TRUE(SaveImageRating(photo, 3));
  ASSERT_TRUE(SaveImageLabel(photo, "Green"));
  EXPECT_EQ(readFile(dir.file("IMG.xmp")), ours(3, "Green"));
  ASSERT_TRUE(SaveImageRating(photo, 5));
  EXPECT_EQ(readFile(dir.file("IMG.xmp")), ours(5, "Green"));
  ASSERT_TRUE(SaveImageLabel(photo, ""));
  EXPECT_EQ(readFile(dir.file("IMG.xmp")), ours(5, ""));
  // Any integer is written; only -1 to 5 read back.
  ASSERT_TRUE(SaveImageRating(photo, 9));
  EXPECT_EQ(readFile(dir.file("IMG.xmp")), ours(9, ""));
  // A stored 9 lies outside -1 to 5, so it reads back as 0.
  EXPECT_EQ(GetImageMetadata(photo)->rating, 0);
}

TEST(Save, AnyLabelSurvivesSaveAndRead) {
  TempFolder dir;
  std::string photo = dir.file("IMG.CR2");
  // Labels with markup characters, both quote kinds, tab, newline and CR, text that already looks
  // escaped, and multibyte UTF-8.
  for (std::string label : {"A&B", "<b>bold</b>", "say \"hi\" & 'bye'", "tab\tnew\nline\rcr", "&amp;",
                            "\xD0\x9A\xD1\x80\xD0\xB0\xD1\x81\xD0\xBD\xD1\x8B\xD0\xB9"}) {
    SCOPED_TRACE(label);
    ASSERT_TRUE(SaveImageLabel(photo, label));
    EXPECT_EQ(*GetImageLabel(photo), label);
    // A second save does not escape it again.
    ASSERT_TRUE(SaveImageRating(photo, 1));
    EXPECT_EQ(*GetImageMetadata(photo), (Marks{1, label}));
  }
}

// When both IMG.CR2.xmp and IMG.xmp exist, only the long form is written; the short form keeps its
// bytes.
TEST(Save, UsesTheLongFormWhenPresent) {
  TempFolder dir;
  writeFile(dir.file("IMG.CR2.xmp"), ours(1, ""));
  writeFile(dir.file("IMG.xmp"), ours(2, ""));
  ASSERT_TRUE(SaveImageRating(dir.file("IMG.CR2"), 4));
  EXPECT_EQ(readFile(dir.file("IMG.CR2.xmp")), ours(4, ""));
  EXPECT_EQ(readFile(dir.file("IMG.xmp")), ours(2, ""));
}

TEST(Save, BrokenSidecarIsNeverOverwritten) {
  TempFolder dir;
  std::string full = ours(4, "Red");
  // The first half of a valid sidecar, which cuts the XML off mid-document and makes it
  // unparsable.
  std::string broken = full.substr(0, full.size() / 2);
  writeFile(dir.file("IMG.xmp"), broken);
  CapturedLog log;
  auto r = SaveImageRating(dir.file("IMG.CR2"), 1);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message().find("XML syntax error"), std::string::npos);
  auto l = SaveImageLabel(dir.file("IMG.CR2"), "Blue");
  ASSERT_FALSE(l);
  EXPECT_EQ(readFile(dir.file("IMG.xmp")), broken);
  auto lines = log.lines();
  // Two failed saves give four log lines. The first two are checked in order: unmarshalling fails,
  // then parsing is reported.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_NE(lines[0].find("error unmarshalling XMP file"), std::string::npos);
  EXPECT_NE(lines[1].find("error parsing XMP file"), std::string::npos);
}

TEST(Save, UnusablePacketFailsTheFirstSave) {
  TempFolder dir;
  writeFile(dir.file("IMG.jpg"),
            withXMP(tinyJPEG(), "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><bad></x:xmpmeta>"));
  CapturedLog log;
  auto r = SaveImageRating(dir.file("IMG.jpg"), 3);
  ASSERT_FALSE(r);
  // rfind with position 0 matches only at the start, so this is a starts-with check.
  EXPECT_EQ(r.error().message().rfind("Error decoding XMP segment: ", 0), 0u);
  // A failed decode writes no sidecar at all.
  EXPECT_FALSE(fileExists(dir.file("IMG.xmp")));
  auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("msg=\"error parsing JPEG file\" path=" + dir.file("IMG.jpg")), std::string::npos);

  // A packet without a Description starts from the empty record.
  writeFile(dir.file("E.jpg"), withXMP(tinyJPEG(), "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>"));
  // A packet without a Description is not an error: the save starts from rating 0 and an empty
  // label.
  ASSERT_TRUE(SaveImageLabel(dir.file("E.jpg"), "Red"));
  EXPECT_EQ(readFile(dir.file("E.xmp")), ours(0, "Red"));
}

TEST(Save, WriteFailureIsReportedAndLogged) {
  TempFolder dir;
  std::string folder = dir.file("gone");
  CapturedLog log;
  // The folder was never created, so the write fails. Both the error and the log line name the
  // sidecar path IMG.xmp, not the photo.
  auto r = SaveImageRating(folder + "/IMG.CR2", 2);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "Error writing file");
  auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(
      lines[0].find("msg=\"error saving XMP file\" path=" + folder + "/IMG.xmp err=\"Error writing file\""),
      std::string::npos)
      << lines[0];
}

// Sorted file names of a folder, so listings taken before and after compare regardless of
// directory order and reveal any leftover temporary file.
std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The file size limit cuts the temporary file short while it is written:
// the sidecar keeps its old bytes and the temporary file goes.
TEST(Save, AFailureAfterTheTemporaryFileExistsLeavesTheOldSidecar) {
  TempFolder dir;
  // Another program's sidecar, larger than what the limit lets through.
  std::string old =
      foreignSidecar(" xmp:Rating=\"2\"", "   <dc:source>" + std::string(4000, 'x') + "</dc:source>\n");
  writeFile(dir.file("IMG.xmp"), old);
  writeFile(dir.file("IMG.CR2"), "raw");
  const auto before = namesIn(dir.path());

  // The limit and the signal handler are restored straight after the save and before any ASSERT.
  // An early return would otherwise leave the limit in force for every later test in the process.
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);  // EFBIG instead of the signal
  rlimit small = saved;
  // Only the soft limit is lowered, which lets setrlimit restore the saved value afterwards
  // without privilege.
  small.rlim_cur = 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  CapturedLog log;
  auto r = SaveImageRating(dir.file("IMG.CR2"), 5);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, oldHandler);

  ASSERT_FALSE(r);
  EXPECT_EQ(readFile(dir.file("IMG.xmp")), old);
  // The listing is the same as before, so the failed save left no temporary file behind.
  EXPECT_EQ(namesIn(dir.path()), before);
}

// Root writes any file, so the refusal is checked as an ordinary user: the
// test runs itself again under setpriv.
TEST(Save, ReadOnlySidecarOrFolderIsRefused) {
  // Under root the test re-runs only itself, in this same binary, as uid and gid 65534 with no
  // groups. The parent checks the exit status and the pass line in the captured output.
  if (::geteuid() == 0) {
    if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv is missing";
    TempFolder out;
    // /proc/self/exe resolves to the running test binary, which lets the child run the same code.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe");
    const std::string log = out.file("child.log");
    const std::string cmd = "/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups '" + self +
                            "' --gtest_filter=Save.ReadOnlySidecarOrFolderIsRefused >'" + log + "' 2>&1";
    int status = std::system(cmd.c_str());
    std::string output = readFile(log);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    return;
  }
  TempFolder dir;
  // Mode for the existing sidecar and for its folder. Either mode alone must make both saves fail.
  struct Case {
    std::string name;
    mode_t sidecarMode, folderMode;
  };
  const Case cases[] = {
      {"read-only sidecar", 0444, 0755},
      {"read-only folder", 0644, 0555},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = dir.file(c.name);
    std::filesystem::create_directory(folder);
    writeFile(folder + "/IMG.xmp", ours(3, "Red"));
    ::chmod((folder + "/IMG.xmp").c_str(), c.sidecarMode);
    ::chmod(folder.c_str(), c.folderMode);
    CapturedLog log;
    // Both a rating save and a label save are tried, so both paths are checked against the same
    // read-only state.
    auto r = SaveImageRating(folder + "/IMG.CR2", 5);
    auto l = SaveImageLabel(folder + "/IMG.CR2", "Blue");
    ::chmod(folder.c_str(), 0755);
    ASSERT_FALSE(r);
    ASSERT_FALSE(l);
    EXPECT_EQ(readFile(folder + "/IMG.xmp"), ours(3, "Red"));
    // The sidecar is the only entry left, so a refused save created no temporary file.
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"IMG.xmp"});
  }
}

TEST(Save, ReplacesAtomicallyKeepingPermissions) {
  TempFolder dir;
  std::string sidecar = dir.file("IMG.xmp");
  writeFile(sidecar, ours(1, ""));
  // 0640 differs from the 0644 a new file gets, so a kept mode can only come from copying the old
  // one.
  chmod(sidecar.c_str(), 0640);
  struct stat before;
  stat(sidecar.c_str(), &before);
  ASSERT_TRUE(SaveImageRating(dir.file("IMG.CR2"), 2));
  struct stat after;
  stat(sidecar.c_str(), &after);
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_NE(after.st_ino, before.st_ino);  // a new file took the name
  // No temporary file is left behind.
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 1);

  // A sidecar reached through a link stays a link.
  writeFile(dir.file("store/real.xmp"), ours(1, ""));
  // L.xmp is a link to the real file. A save through L.CR2 must write the target and leave the
  // link in place, not replace the link with a regular file.
  std::filesystem::create_symlink(dir.file("store/real.xmp"), dir.file("L.xmp"));
  ASSERT_TRUE(SaveImageRating(dir.file("L.CR2"), 5));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("L.xmp")));
  EXPECT_EQ(readFile(dir.file("store/real.xmp")), ours(5, ""));
}

// A rating and a label saved at the same moment on two threads (a RAW+JPEG
// pair shares one sidecar) must both survive: the saves of one sidecar are
// serialised. Each round ends with the last rating and the last label its
// threads wrote; meanwhile every read parses.
TEST(Save, ConcurrentRatingAndLabelSavesKeepBoth) {
  TempFolder dir;
  // The path rating saves use, the path label saves use, and the sidecar both resolve to. PAIR
  // uses two names with one stem, and the other frames use one name for both.
  struct Frame {
    std::string ratedAs, labelledAs, sidecar;
  } frames[] = {
      {dir.file("PAIR.CR2"), dir.file("PAIR.JPG"), dir.file("PAIR.xmp")},  // one sidecar, two names
      {dir.file("A.jpg"), dir.file("A.jpg"), dir.file("A.xmp")},
      {dir.file("B.jpg"), dir.file("B.jpg"), dir.file("B.xmp")},
  };
  for (const Frame& f : frames) {
    // For PAIR only the JPG gets an image file; the CR2 name has no file and still resolves to
    // PAIR.xmp.
    writeFile(f.labelledAs, tinyJPEG());
    // The first save creates every sidecar before the reader starts, so a read that fails can only
    // come from a partly written file.
    ASSERT_TRUE(SaveImageRating(f.ratedAs, 0));
  }
  const char* labels[] = {"Red", "Yellow", "Green", "Blue", "Purple"};
  constexpr int kRounds = 15, kSaves = 8;
  std::atomic<bool> stop{false};
  std::atomic<int> badReads{0}, reads{0}, failedSaves{0};
  // Reads all frames until stop is set and counts every failed parse. Any partly replaced sidecar
  // it sees would show up in badReads.
  std::thread reader([&] {
    while (!stop) {
      for (const Frame& f : frames) {
        if (!GetImageMetadata(f.ratedAs)) ++badReads;
        ++reads;
      }
    }
  });
  for (int round = 0; round < kRounds; ++round) {
    std::vector<std::thread> writers;
    for (const Frame& f : frames) {
      // round is captured by value because the loop variable changes while the threads run. f
      // refers to an element of frames, which outlives every writer.
      writers.emplace_back([&, round] {
        for (int i = 0; i < kSaves; ++i)
          if (!SaveImageRating(f.ratedAs, (round + i) % 6)) ++failedSaves;
      });
      writers.emplace_back([&, round] {
        for (int i = 0; i < kSaves; ++i)
          if (!SaveImageLabel(f.labelledAs, labels[(round + i) % 5])) ++failedSaves;
      });
    }
    for (std::thread& t : writers) t.join();
    for (const Frame& f : frames) {
      auto marks = GetImageMetadata(f.ratedAs);
      ASSERT_TRUE(marks) << f.sidecar;
      // The last save in each thread uses i = kSaves - 1, so for round 0 the expected rating is (0
      // + 7) % 6 = 1 and the label is labels[(0 + 7) % 5] = "Green". Both are expected at once, so
      // neither thread's last mark may be lost.
      EXPECT_EQ(*marks, (Marks{(round + kSaves - 1) % 6, labels[(round + kSaves - 1) % 5]}))
          << "round " << round << ": " << readFile(f.sidecar);
    }
  }
  stop = true;
  reader.join();
  EXPECT_EQ(failedSaves.load(), 0);
  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(badReads.load(), 0);
}

}  // namespace
}  // namespace brivanto::xmp
