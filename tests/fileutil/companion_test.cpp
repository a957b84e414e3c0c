// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/fileutil/image.h"

#include <gtest/gtest.h>

#include "testsupport/temp_folder.h"

namespace brivanto::fileutil {
namespace {

using testsupport::TempFolder;
using testsupport::writeFile;

TEST(FindCompanionJPEG, TriesTheFourSpellingsInOrder) {
  TempFolder dir;
  EXPECT_EQ(findCompanionJPEG(dir.file("IMG_1.CR2")), std::nullopt);

  writeFile(dir.file("IMG_1.JPEG"), "x");
  EXPECT_EQ(findCompanionJPEG(dir.file("IMG_1.CR2")), dir.file("IMG_1.JPEG"));
  writeFile(dir.file("IMG_1.jpeg"), "x");
  EXPECT_EQ(findCompanionJPEG(dir.file("IMG_1.CR2")), dir.file("IMG_1.jpeg"));
  writeFile(dir.file("IMG_1.jpg"), "x");
  EXPECT_EQ(findCompanionJPEG(dir.file("IMG_1.CR2")), dir.file("IMG_1.jpg"));

  // Only a RAW file has a companion.
  writeFile(dir.file("IMG_2.jpg"), "x");
  EXPECT_EQ(findCompanionJPEG(dir.file("IMG_2.png")), std::nullopt);
  EXPECT_EQ(findCompanionJPEG(dir.file("IMG_2.jpg")), std::nullopt);
}

// Of several RAW files of one stem only the last in name order keeps the
// companion, so two bodies' frames never share one JPEG.
TEST(FindCompanionJPEG, StaysWithTheLastRawFileOfItsStem) {
  TempFolder dir;
  writeFile(dir.file("IMG_1.CR2"), "x");
  writeFile(dir.file("IMG_1.JPG"), "x");
  EXPECT_EQ(findCompanionJPEG(dir.file("IMG_1.CR2")), dir.file("IMG_1.JPG"));
  writeFile(dir.file("IMG_1.CR3"), "x");
  EXPECT_EQ(findCompanionJPEG(dir.file("IMG_1.CR2")), std::nullopt);
  EXPECT_EQ(findCompanionJPEG(dir.file("IMG_1.CR3")), dir.file("IMG_1.JPG"));
  // Lower case sorts after upper case.
  writeFile(dir.file("IMG_1.arw"), "x");
  EXPECT_EQ(findCompanionJPEG(dir.file("IMG_1.CR3")), std::nullopt);
  EXPECT_EQ(findCompanionJPEG(dir.file("IMG_1.arw")), dir.file("IMG_1.JPG"));
  // A RAW file of another stem does not count.
  writeFile(dir.file("img_1.nef"), "x");
  EXPECT_EQ(findCompanionJPEG(dir.file("IMG_1.arw")), dir.file("IMG_1.JPG"));
  EXPECT_EQ(findCompanionJPEG(dir.file("img_1.nef")), std::nullopt);
}

}  // namespace
}  // namespace brivanto::fileutil
