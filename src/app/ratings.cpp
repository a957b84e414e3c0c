// SPDX-License-Identifier: GPL-3.0-or-later
// Ratings and labels for the page. The causes of failures are in the xmp
// log; the page gets a plain sentence.
#include "app/app.h"
#include "core/fileutil/image.h"
#include "core/xmp/xmp.h"

namespace brivanto::app {

Result<void> App::SaveImageRating(const std::string& path, int rating) {
  if (!xmp::SaveImageRating(path, rating)) return fail("Failed to save image rating");
  // A RAW frame's companion JPEG carries the same mark.
  if (auto companion = fileutil::findCompanionJPEG(path)) return xmp::SaveImageRating(*companion, rating);
  return {};
}

Result<void> App::SaveImageLabel(const std::string& path, const std::string& label) {
  if (!xmp::SaveImageLabel(path, label)) return fail("Failed to save image label");
  if (auto companion = fileutil::findCompanionJPEG(path)) return xmp::SaveImageLabel(*companion, label);
  return {};
}

Result<int> App::GetImageRating(const std::string& path) {
  auto rating = xmp::ParseImageRating(path);
  if (!rating) return fail("Failed to get image rating");
  return *rating;
}

Result<std::string> App::GetImageLabel(const std::string& path) {
  auto label = xmp::GetImageLabel(path);
  if (!label) return fail("Failed to get image label");
  return *label;
}

}  // namespace brivanto::app
