#include "core/thumbs/full_image.h"

#include <array>
#include <utility>

#include "core/fileutil/image.h"
#include "support/ascii.h"

namespace brivanto::thumbs {

FullImageDecoder fullImageDecoderFor(std::string_view path) {
  // Extension (lower-case, with the dot) and decoder, one line per format.
  static constexpr std::array<std::pair<std::string_view, FullImageDecoder>, 0> decoders = {};
  const std::string ext = ascii::toLower(fileutil::extension(path));
  for (const auto& [e, decoder] : decoders) {
    if (e == ext) return decoder;
  }
  return nullptr;
}

}  // namespace brivanto::thumbs
