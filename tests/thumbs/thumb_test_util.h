// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers of the thumbnail tests: a private cache folder, JPEG fixtures and
// decoding of what was written.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <turbojpeg.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "testsupport/temp_folder.h"

namespace brivanto::thumbs::testing {

using testsupport::TempFolder;

// Points the cache at a temporary folder for the life of the object.
class TempCache {
 public:
  TempCache() { ::setenv("XDG_CACHE_HOME", dir_.path().c_str(), 1); }
  ~TempCache() { ::unsetenv("XDG_CACHE_HOME"); }
  const std::string& path() const { return dir_.path(); }
  // Every regular file under the cache folder.
  std::vector<std::string> files() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir_.path())) {
      if (e.is_regular_file()) out.push_back(e.path().string());
    }
    return out;
  }

 private:
  TempFolder dir_;
};

struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
  const std::uint8_t* at(int x, int y) const {
    return rgb.data() +
           (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
  }
};

// Decodes a JPEG (RGB); width 0 when it does not decode.
inline Image decode(const std::string& jpeg) {
  Image img;
  tjhandle h = tjInitDecompress();
  int sub = 0, cs = 0;
  auto* p = reinterpret_cast<const unsigned char*>(jpeg.data());
  if (tjDecompressHeader3(h, p, jpeg.size(), &img.width, &img.height, &sub, &cs) == 0) {
    img.rgb.resize(static_cast<std::size_t>(img.width) * static_cast<std::size_t>(img.height) * 3);
    if (tjDecompress2(h, p, jpeg.size(), img.rgb.data(), img.width, 0, img.height, TJPF_RGB, 0) != 0)
      img = Image{};
  } else {
    img = Image{};
  }
  tjDestroy(h);
  return img;
}

// A JPEG (quality 95, 4:4:4) of a w x h picture whose pixel (x, y) is f(x, y).
template <typename F>
std::string makeJPEG(int w, int h, F f) {
  std::vector<unsigned char> px(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      auto c = f(x, y);
      std::size_t i =
          (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 3;
      px[i] = c[0];
      px[i + 1] = c[1];
      px[i + 2] = c[2];
    }
  }
  tjhandle h2 = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  int rc = tjCompress2(h2, px.data(), w, 0, h, TJPF_RGB, &out, &size, TJSAMP_444, 95, 0);
  std::string jpeg = rc == 0 ? std::string(reinterpret_cast<const char*>(out), size) : std::string();
  tjFree(out);
  tjDestroy(h2);
  return jpeg;
}

inline std::string solidJPEG(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return makeJPEG(w, h, [&](int, int) { return std::array<std::uint8_t, 3>{r, g, b}; });
}

}  // namespace brivanto::thumbs::testing
