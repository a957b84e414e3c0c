// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/thumbs/frame_facts.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "core/fileutil/image.h"
#include "core/image/renditions.h"
#include "core/image/sharpness.h"
#include "core/jpeg/exif.h"
#include "core/raw/libraw/raw_decoder.h"
#include "core/thumbs/cache_paths.h"
#include "core/thumbs/decode_jobs.h"
#include "core/thumbs/formats/decode.h"
#include "core/thumbs/formats/render.h"
#include "core/thumbs/jpeg_decode.h"
#include "support/fs.h"

namespace brivanto::thumbs {
namespace {

// Parses the whole word or nothing: "-", an empty word, trailing characters ("12x" stops at 'x',
// so end != size) and out-of-range values all give nullopt.
template <typename T>
std::optional<T> number(std::string_view word) {
  if (word == "-") return std::nullopt;
  T v{};
  auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
  if (ec != std::errc() || end != word.data() + word.size()) return std::nullopt;
  return v;
}

// Only a trailing ".jpg" is replaced: "t/ab.jpg" gives "t/ab.facts", while "t/ab.png" gives
// "t/ab.png.facts".
std::string besideThumb(const std::string& thumbPath) {
  const bool jpg = thumbPath.ends_with(".jpg");
  return thumbPath.substr(0, thumbPath.size() - (jpg ? 4 : 0)) + ".facts";
}

}  // namespace

std::optional<std::int64_t> captureTimeMs(const std::string& source) {
  const Context& ctx = Context::background();
  return captureTimeMs(fileutil::IsRAW(source) ? rawMetadataUntrusted(ctx, source)
                                               : jpeg::ReadJPEGMetadata(ctx, source));
}

// Whole counts of the instant times 1000 plus the sub-second part: a count of 1700 with 250 ms
// gives 1700250.
std::optional<std::int64_t> captureTimeMs(const Result<image::PhotoMetadata>& meta) {
  if (!meta || !meta->CapturedAt) return std::nullopt;
  return static_cast<std::int64_t>(meta->CapturedAt->instant.time_since_epoch().count()) * 1000 +
         meta->CapturedAt->subSecondMs;
}

// Four decimals, so a score of 0.12345 with time 1700 gives "0.1235 1700\n", and a record with
// neither gives "- -\n"; a decoded score can differ from the stored one past the fourth decimal.
std::string encodeFacts(const FrameFacts& facts) {
  char score[32] = "-";
  if (facts.score) std::snprintf(score, sizeof score, "%.4f", *facts.score);
  return std::string(score) + " " + (facts.capturedMs ? std::to_string(*facts.capturedMs) : "-") + "\n";
}

// Splits at the first space only, so "1 2 3\n" leaves "2 3" as the time word, which fails the
// whole-word parse.
std::optional<FrameFacts> decodeFacts(std::string_view text) {
  if (!text.ends_with('\n')) return std::nullopt;  // cut short
  text.remove_suffix(1);
  const auto space = text.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  const std::string_view scoreWord = text.substr(0, space);
  const std::string_view timeWord = text.substr(space + 1);
  FrameFacts f{number<double>(scoreWord), number<std::int64_t>(timeWord)};
  // A word that is present but unparsable rejects the whole record instead of reading as unknown,
  // so damaged text is measured again.
  if ((scoreWord != "-" && !f.score) || (timeWord != "-" && !f.capturedMs)) return std::nullopt;
  // from_chars accepts "nan" and "inf"; such scores are refused here.
  if (f.score && !std::isfinite(*f.score)) return std::nullopt;
  return f;
}

Result<std::string> factsCachePath(const std::string& path) {
  auto thumb = thumbCachePath(path);
  if (!thumb) return fail(thumb.error());
  return besideThumb(*thumb);
}

// Any failure (no cache path, no file, bad text) gives nullopt, which makes frameFacts measure
// again.
std::optional<FrameFacts> cachedFacts(const std::string& path) {
  auto at = factsCachePath(path);
  if (!at) return std::nullopt;
  auto text = fs::readFile(*at);
  if (!text) return std::nullopt;
  return decodeFacts(*text);
}

void storeFactsBeside(const std::string& thumbPath, const FrameFacts& facts) {
  const std::string at = besideThumb(thumbPath);
  if (!makeParentFolder(at)) return;
  // A cache file: made again when lost, so not flushed.
  (void)fs::replaceFile(at, fs::ReplaceRules{.newFileMode = 0666}, encodeFacts(facts));
}

void storeFacts(const std::string& path, const FrameFacts& facts) {
  if (auto thumb = thumbCachePath(path)) storeFactsBeside(*thumb, facts);
}

std::optional<double> scoreJPEG(std::string_view jpeg) {
  auto decoded = decodeJPEG(jpeg, image::kThumbWidth);
  if (!decoded) return std::nullopt;
  return image::sharpnessScore(decoded->pixels);
}

// Looked up and stored under `path`, but measured on the companion JPEG when there is one; a
// non-RAW file is scored only when formats::formatOf does not claim it.
FrameFacts frameFacts(const std::string& path) {
  if (auto cached = cachedFacts(path)) return *cached;
  const std::string input = fileutil::findCompanionJPEG(path).value_or(path);
  FrameFacts facts;
  if (fileutil::IsRAW(input)) {
    // LibRaw reads the preview and the time in a decoder helper.
    auto answer = decodeUntrusted(Context::background(),
                                  sandbox::JobRequest{sandbox::Job::FrameFacts, sandbox::Format::RAW, 0, input}, input);
    if (answer) facts = FrameFacts{answer->score, answer->capturedMs};
  } else {
    facts.capturedMs = captureTimeMs(input);
    if (!formats::formatOf(input)) {
      if (auto data = fs::readFile(input)) facts.score = scoreJPEG(*data);
    }
  }
  // Stored even when both fields are nullopt, so a failed measurement is not retried while this
  // record stays in the cache.
  storeFacts(path, facts);
  return facts;
}

}  // namespace brivanto::thumbs
