// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers shared by the RAW tests: a temporary folder, DNG fixtures in it,
// and JPEG inspection.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <turbojpeg.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/raw/libraw/libraw_detail.h"
#include "testsupport/dng_writer.h"
#include "testsupport/temp_folder.h"

namespace brivanto::raw::rawtest {

using testsupport::TempFolder;

inline std::string writeDng(const TempFolder& dir, const std::string& name, const testsupport::dng::Options& o) {
  std::string p = dir.file(name);
  auto r = testsupport::dng::write(p, o);
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().message());
  return p;
}

inline void writeBytes(const std::string& path, const std::vector<std::uint8_t>& data) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

inline std::vector<std::uint8_t> readBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// The fixture's default capture time, 2024:05:01 14:03:22, as the machine's
// local wall time (LibRaw and EXIF both read it that way): seconds since the
// epoch and the UTC offset then.
inline std::pair<std::time_t, long> fixtureCaptureTime() {
  std::tm wall{};
  wall.tm_year = 2024 - 1900;
  wall.tm_mon = 4;
  wall.tm_mday = 1;
  wall.tm_hour = 14;
  wall.tm_min = 3;
  wall.tm_sec = 22;
  wall.tm_isdst = -1;
  const std::time_t t = std::mktime(&wall);
  return {t, wall.tm_gmtoff};
}

// A decoded JPEG (RGB), or width 0 when it does not decode at all.
struct Decoded {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
  const std::uint8_t* at(int x, int y) const {
    return &rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                 static_cast<std::size_t>(x)) *
                3];
  }
};

inline Decoded decodeJPEG(const std::vector<std::uint8_t>& jpeg) {
  Decoded d;
  tjhandle h = tjInitDecompress();
  int w = 0, hh = 0, sub = 0, cs = 0;
  if (tjDecompressHeader3(h, jpeg.data(), jpeg.size(), &w, &hh, &sub, &cs) == 0) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * hh * 3);
    // A cut-off JPEG decodes with a warning, as it does in any viewer.
    if (tjDecompress2(h, jpeg.data(), jpeg.size(), rgb.data(), w, w * 3, hh, TJPF_RGB, 0) == 0 ||
        tjGetErrorCode(h) == TJERR_WARNING) {
      d = Decoded{w, hh, std::move(rgb)};
    }
  }
  tjDestroy(h);
  return d;
}

// The entropy-coded part of a JPEG from its start-of-scan marker on; LibRaw
// may put its own Exif block in front of an embedded preview.
inline std::vector<std::uint8_t> fromStartOfScan(const std::vector<std::uint8_t>& jpeg) {
  std::size_t i = 2;
  while (i + 4 <= jpeg.size() && jpeg[i] == 0xFF) {
    if (jpeg[i + 1] == 0xDA)
      return std::vector<std::uint8_t>(jpeg.begin() + static_cast<std::ptrdiff_t>(i), jpeg.end());
    i += 2 + (static_cast<std::size_t>(jpeg[i + 2]) << 8 | jpeg[i + 3]);
  }
  return {};
}

// Holds the next development at the first report of one LibRaw stage until
// released, so a cancel from the test's thread lands exactly there. Only one
// gate at a time; developments on other threads are held as well.
class StageGate {
 public:
  explicit StageGate(LibRaw_progress stage) : stage_(stage) { detail::setProgressObserver(&observe, this); }
  ~StageGate() {
    detail::setProgressObserver(nullptr, nullptr);
    release();
  }
  StageGate(const StageGate&) = delete;
  StageGate& operator=(const StageGate&) = delete;

  // True once a development reached the stage; false if none did within a
  // minute (a guard against hanging, not a measure).
  bool waitReached() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::minutes(1), [&] { return reached_; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  static void observe(void* data, LibRaw_progress stage) {
    auto* gate = static_cast<StageGate*>(data);
    std::unique_lock lock(gate->mutex_);
    if (stage != gate->stage_ || gate->reached_) return;
    gate->reached_ = true;
    gate->changed_.notify_all();
    gate->changed_.wait(lock, [&] { return gate->released_; });
  }

  const LibRaw_progress stage_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool reached_ = false;
  bool released_ = false;
};

// The stages LibRaw reports for one development, in order, each once.
class StageRecorder {
 public:
  StageRecorder() { detail::setProgressObserver(&observe, this); }
  ~StageRecorder() { detail::setProgressObserver(nullptr, nullptr); }
  StageRecorder(const StageRecorder&) = delete;
  StageRecorder& operator=(const StageRecorder&) = delete;
  bool saw(LibRaw_progress stage) {
    std::lock_guard lock(mutex_);
    return std::find(stages_.begin(), stages_.end(), stage) != stages_.end();
  }

 private:
  static void observe(void* data, LibRaw_progress stage) {
    auto* self = static_cast<StageRecorder*>(data);
    std::lock_guard lock(self->mutex_);
    if (std::find(self->stages_.begin(), self->stages_.end(), stage) == self->stages_.end()) {
      self->stages_.push_back(stage);
    }
  }
  std::mutex mutex_;
  std::vector<LibRaw_progress> stages_;
};

}  // namespace brivanto::raw::rawtest
