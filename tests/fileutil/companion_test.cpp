#include "core/thumbs/companion.h"

#include <gtest/gtest.h>

#include "testsupport/temp_folder.h"

namespace brivanto::thumbs {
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

}  // namespace
}  // namespace brivanto::thumbs
