// SPDX-License-Identifier: GPL-3.0-or-later
// The histogram of a RAW file's sensor data (unpacked, never developed), and
// the in-memory cache the viewer and the highlight filter share.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/context.h"
#include "support/error.h"

namespace brivanto::raw {

struct RawHistogramChannel {
  std::string name;  // "R", "G1", "G2", "B"; "G" when one channel is green
  std::uint32_t black = 0;  // the channel's lowest black level
  std::uint64_t total = 0;
  std::uint64_t clippedHigh = 0;  // at or above the white level
  std::uint64_t clippedLow = 0;   // at or below the black level
  std::vector<std::uint64_t> counts;  // linear bins from black to white
};

struct RawHistogram {
  std::uint32_t white = 0;  // in sample units, black included
  int width = 0;            // the visible area counted
  int height = 0;
  std::vector<RawHistogramChannel> channels;

  std::uint64_t total() const;
  std::uint64_t clippedHigh() const;
  std::uint64_t clippedLow() const;
  // Share of samples at the white level, 0 for an empty histogram.
  double clippedHighShare() const;
};

// Unpacks the file open on `fd` and counts it; ending the context stops
// LibRaw and makes the call return the context's error. `path` names the
// file in messages.
Result<RawHistogram> readRawHistogram(const Context& ctx, int fd, const std::string& path);

// Cached histograms, keyed by path, modification time, size and inode. At
// most `capacity` are kept (least recently used go first); a histogram is
// about 8 KiB. Safe to call from several threads at once.
class RawHistograms {
 public:
  using Reader = std::function<Result<RawHistogram>(const Context& ctx, int fd, const std::string& path)>;
  explicit RawHistograms(Reader read = {}, std::size_t capacity = 1024);
  ~RawHistograms();
  RawHistograms(const RawHistograms&) = delete;
  RawHistograms& operator=(const RawHistograms&) = delete;

  // The histogram of `path`. A `viewer` request (the frame on display)
  // cancels the viewer request before it that is still running: the
  // photographer has moved on. Other requests (the highlight filter's) are
  // never cancelled by it, but wait behind viewer requests for the two
  // counting slots and hold at most one of them. A cancelled request fails
  // with the context's error.
  Result<RawHistogram> get(const Context& parent, const std::string& path, bool viewer);

  // How many histograms were counted rather than taken from the cache.
  std::uint64_t counted() const;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace brivanto::raw
