// What a decoder reads from: a file by path, or bytes in memory (tests and
// fuzzing). Exactly one of the two is set.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace brivanto::thumbs::formats {

struct Source {
  const std::string* path = nullptr;
  std::span<const std::uint8_t> bytes;

  bool isFile() const { return path != nullptr; }
};

}  // namespace brivanto::thumbs::formats
