// SPDX-License-Identifier: GPL-3.0-or-later
// Counting unpacked sensor samples into per-channel histograms.
#include <libraw/libraw.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <vector>

#include "core/raw/libraw/libraw_detail.h"

namespace brivanto::raw::detail {

namespace {

constexpr std::uint64_t kBins = BRIVANTO_RAW_HISTOGRAM_BINS;
// Past this the black pattern and the colour pattern make no sensor we know.
constexpr std::size_t kMaxTileSide = 96;

// Bin of every sample value for one black level: (value - black) * bins /
// (white - black + 1), exact. A table rather than a division per sample.
using BinTable = std::vector<std::uint8_t>;

// Entries at or below black stay 0, and values above white are clamped to the last bin. With white
// 1023 and black 64 the range is 960, so v = 544 gives 480*kBins/960 = kBins/2. Entries are
// uint8_t, which holds kBins-1 only while kBins is at most 256.
BinTable binTable(std::uint32_t white, std::uint32_t black) {
  BinTable t(65536, 0);
  // Callers reject black >= white before building a table, so this subtraction never wraps.
  const std::uint64_t range = static_cast<std::uint64_t>(white - black) + 1;
  for (std::uint32_t v = black + 1; v < 65536; ++v)
    t[v] = static_cast<std::uint8_t>(std::min<std::uint64_t>(kBins - 1, (v - black) * kBins / range));
  return t;
}

// One cell of the tile over which colour and black level repeat.
struct Cell {
  // channel indexes out->channels; bins points into a BinTables entry and is valid as long as that
  // BinTables lives.
  int channel = 0;
  std::uint32_t black = 0;
  const std::uint8_t* bins = nullptr;  // the cell's black level's table
};

// One table per distinct black level (sensors have one to four).
class BinTables {
 public:
  explicit BinTables(std::uint32_t white) : white_(white) {}
  // A linear search is enough for at most a few levels, and each 64 KiB table is shared by every
  // cell with that black level. Pointers handed out earlier stay valid when tables_ grows, because
  // moving a std::vector keeps its heap buffer.
  const std::uint8_t* forBlack(std::uint32_t black) {
    for (auto& [b, t] : tables_)
      if (b == black) return t.data();
    tables_.emplace_back(black, binTable(white_, black));
    return tables_.back().second.data();
  }

 private:
  std::uint32_t white_;
  std::vector<std::pair<std::uint32_t, BinTable>> tables_;
};

// Puts the message in the caller's buffer and returns the code, so each failure is a single return
// statement.
std::int32_t failWith(std::int32_t code, char* err, std::size_t cap, const char* message) {
  copyErrorText(err, cap, message);
  return code;
}

class Counter {
 public:
  Counter(brivanto_raw_histogram* out, std::uint32_t white) : out_(out), white_(white) {}

  // The white test comes first, so a sample both at or above white and at or below black counts as
  // clipped high. Clipped samples still land in the first or last bin, keeping the bins summing to
  // total.
  void add(const Cell& cell, std::uint16_t v) {
    brivanto_raw_histogram_channel& ch = out_->channels[cell.channel];
    ++ch.total;
    if (v >= white_) {
      ++ch.clipped_high;
      ++ch.counts[kBins - 1];
    } else if (v <= cell.black) {
      ++ch.clipped_low;
      ++ch.counts[0];
    } else {
      ++ch.counts[cell.bins[v]];
    }
  }

 private:
  brivanto_raw_histogram* out_;
  std::uint32_t white_;
};

// The black level pattern's own repeat (DNG BlackLevelRepeatDim and the
// like), 1 x 1 when there is none.
std::pair<std::size_t, std::size_t> blackPatternSize(const libraw_colordata_t& color) {
  // cblack[4] and cblack[5] give the pattern's rows and columns, and its values start at
  // cblack[6]. A pattern that would not fit in the array is treated as absent.
  const std::size_t rows = color.cblack[4], cols = color.cblack[5];
  if (rows == 0 || cols == 0 || 6 + rows * cols > LIBRAW_CBLACK_SIZE) return {1, 1};
  return {rows, cols};
}

// Adds the global level, the per-colour level and the pattern entry for this site. For example, a
// 2x2 pattern at row 3, column 0 reads cblack[6 + 1*2 + 0] = cblack[8]. The sum saturates at
// UINT32_MAX.
std::uint32_t blackOf(const libraw_colordata_t& color, int colour, std::size_t row, std::size_t col) {
  std::uint64_t black = color.black;
  if (colour >= 0 && colour < 4) black += color.cblack[colour];
  auto [pr, pc] = blackPatternSize(color);
  // Because blackPatternSize also returns 1x1 when there is no pattern, a single-cell pattern is
  // told apart by cblack[4] and cblack[5] both being 1.
  if (pr * pc > 1 || (color.cblack[4] == 1 && color.cblack[5] == 1))
    black += color.cblack[6 + (row % pr) * pc + col % pc];
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(black, UINT32_MAX));
}

// Letters come from cdesc, with 'Y' for a lone channel without one and a digit otherwise. Repeated
// letters get 1-based suffixes in channel order, so R, G, G, B become R, G1, G2, B. letters holds
// four, so callers pass at most four channels.
void nameChannels(const libraw_iparams_t& idata, const std::vector<int>& colourOfChannel,
                  brivanto_raw_histogram* out) {
  std::array<char, 4> letters{};
  for (std::size_t i = 0; i < colourOfChannel.size(); ++i) {
    const int colour = colourOfChannel[i];
    char letter = colour >= 0 && colour < 4 ? idata.cdesc[colour] : '\0';
    if (letter == '\0') letter = colourOfChannel.size() == 1 ? 'Y' : static_cast<char>('0' + colour);
    letters[i] = letter;
  }
  for (std::size_t i = 0; i < colourOfChannel.size(); ++i) {
    char* name = out->channels[i].name;
    name[0] = letters[i];
    const auto same = std::count(letters.begin(), letters.begin() + static_cast<long>(colourOfChannel.size()),
                                 letters[i]);
    if (same > 1) {
      const auto before = std::count(letters.begin(), letters.begin() + static_cast<long>(i), letters[i]);
      name[1] = static_cast<char>('1' + before);
    }
  }
}

}  // namespace

// Resets out, rejects floating-point data and SuperCCD layouts, and checks that the visible area
// lies inside the raw frame. It then counts either demosaiced pixels or single-sample sites,
// polling the cancel callback every 64 rows.
std::int32_t countRawHistogram(LibRaw& processor, bool (*cancelled)(void*), void* cancelData,
                               brivanto_raw_histogram* out, char* err, std::size_t cap) {
  const libraw_data_t& data = processor.imgdata;
  const libraw_rawdata_t& raw = data.rawdata;
  const libraw_image_sizes_t& sizes = data.sizes;
  const libraw_colordata_t& color = data.color;
  *out = brivanto_raw_histogram{};

  if (raw.float_image != nullptr || raw.float3_image != nullptr || raw.float4_image != nullptr)
    return failWith(BRIVANTO_LIBRAW_ERR_FORMAT, err, cap, "floating-point RAW data has no sample histogram");
  if (processor.get_internal_data_pointer()->internal_output_params.fuji_width != 0)
    return failWith(BRIVANTO_LIBRAW_ERR_FORMAT, err, cap, "rotated (SuperCCD) sensor layouts are not counted");
  const std::size_t width = sizes.width, height = sizes.height;
  const std::size_t top = sizes.top_margin, left = sizes.left_margin;
  // The visible area must lie inside the raw frame, or the row pointers below would run past the
  // sample buffer.
  if (width == 0 || height == 0 || top + height > sizes.raw_height || left + width > sizes.raw_width)
    return failWith(BRIVANTO_LIBRAW_ERR_NO_IMAGE, err, cap, "RAW data has no visible area");
  const std::uint32_t white = color.maximum;
  out->white = white;
  out->width = static_cast<std::int32_t>(width);
  out->height = static_cast<std::int32_t>(height);
  auto [blackRows, blackCols] = blackPatternSize(color);

  // Demosaiced data: one channel per component.
  if (raw.raw_image == nullptr) {
    // A demosaiced image stores 3 or 4 components per pixel; colors is clamped to that, so a file
    // reporting more channels than are stored is never over-read.
    const int components = raw.color3_image != nullptr ? 3 : 4;
    if (raw.color3_image == nullptr && raw.color4_image == nullptr)
      return failWith(BRIVANTO_LIBRAW_ERR_NO_IMAGE, err, cap, "LibRaw unpacked no sensor data");
    const int channels = std::clamp(data.idata.colors, 1, components);
    std::vector<int> colours(static_cast<std::size_t>(channels));
    std::iota(colours.begin(), colours.end(), 0);
    if (white > 65535) return failWith(BRIVANTO_LIBRAW_ERR_FORMAT, err, cap, "white level past 16 bits");
    BinTables tables(white);
    std::array<Cell, 4> cells{};
    for (int c = 0; c < channels; ++c) {
      // Each component takes the black level at site (0,0); a positional pattern is not applied
      // per pixel in this path.
      const std::uint32_t black = blackOf(color, c, 0, 0);
      if (black >= white) return failWith(BRIVANTO_LIBRAW_ERR_FORMAT, err, cap, "white level not above black level");
      cells[static_cast<std::size_t>(c)] = Cell{c, black, tables.forBlack(black)};
      out->channels[c].black = black;
    }
    out->channel_count = channels;
    nameChannels(data.idata, colours, out);
    Counter counter(out, white);
    // raw_pitch is in bytes; dividing by 2 bytes per sample times components gives pixels per row.
    // For example, 24000 bytes with 4 components is 3000 pixels.
    const std::size_t pitch = sizes.raw_pitch / (2 * static_cast<std::size_t>(components));
    for (std::size_t row = 0; row < height; ++row) {
      // Polling every 64 rows keeps the callback's cost low while still stopping within a few rows
      // of a cancel; a null callback disables it.
      if (cancelled != nullptr && row % 64 == 0 && cancelled(cancelData))
        return failWith(LIBRAW_CANCELLED_BY_CALLBACK, err, cap, libraw_strerror(LIBRAW_CANCELLED_BY_CALLBACK));
      const std::size_t base = (row + top) * pitch + left;
      for (std::size_t col = 0; col < width; ++col) {
        const std::uint16_t* px =
            raw.color3_image != nullptr ? raw.color3_image[base + col] : raw.color4_image[base + col];
        for (int c = 0; c < channels; ++c) counter.add(cells[static_cast<std::size_t>(c)], px[c]);
      }
    }
    return BRIVANTO_LIBRAW_OK;
  }

  // One sample per site: the colour filter decides the channel.
  const unsigned filters = data.idata.filters;
  // A pattern word of 1000 or more is the packed Bayer form LibRaw reads through FC; 9 is X-Trans,
  // read through fcol.
  const bool bayer = filters >= 1000;
  std::size_t cfaRows = 1, cfaCols = 1;
  if (bayer) {
    cfaRows = 8;  // LibRaw's pattern word covers 8 rows of 2
    cfaCols = 2;
  } else if (filters == 9) {
    cfaRows = cfaCols = 6;  // X-Trans
  } else if (filters != 0) {
    cfaRows = cfaCols = 16;  // Leaf's and other small patterns
  }
  // The tile repeats both the colour and the black pattern. For example, Bayer's 8x2 with a 2x2
  // black pattern gives 8x2, and X-Trans 6x6 with a 4x4 black pattern gives 12x12.
  const std::size_t tileRows = std::lcm(cfaRows, blackRows), tileCols = std::lcm(cfaCols, blackCols);
  if (tileRows > kMaxTileSide || tileCols > kMaxTileSide)
    return failWith(BRIVANTO_LIBRAW_ERR_FORMAT, err, cap, "black level pattern too large");

  // Channels: a Bayer sensor's four tile cells apart (its two greens share a
  // colour), otherwise one per colour. Ordered by colour.
  auto colourAt = [&](std::size_t row, std::size_t col) {
    if (filters == 0) return 0;
    return bayer ? processor.FC(static_cast<int>(row), static_cast<int>(col))
                 : processor.fcol(static_cast<int>(row), static_cast<int>(col));
  };
  // Red, green, blue, then any other colour; LibRaw may give a Bayer
  // sensor's second green a colour index of its own (3).
  auto rank = [&](int colour) {
    // R, G and B rank 0, 1 and 2; any other letter or colour ranks 3 + colour, so it sorts after
    // them.
    const char letter = colour >= 0 && colour < 4 ? data.idata.cdesc[colour] : '\0';
    const char* order = "RGB";
    const char* at = letter != '\0' ? std::strchr(order, letter) : nullptr;
    return at != nullptr ? static_cast<int>(at - order) : 3 + colour;
  };
  struct Key {
    int rank, cell, colour;
    auto operator<=>(const Key&) const = default;
  };
  std::vector<Key> keys;
  auto keyAt = [&](std::size_t row, std::size_t col) {
    const int colour = colourAt(row, col);
    // Bayer sites get one of four cells, so the two greens stay apart even when they share a
    // colour index. Other sensors use -1, so all sites of one colour merge into a single channel.
    const int cell = bayer ? static_cast<int>((row % 2) * 2 + col % 2) : -1;
    return Key{rank(colour), cell, colour};
  };
  // Distinct keys are collected over the whole tile, then sorted by rank, cell and colour. For
  // RGGB that gives R, G (cell 1), G (cell 2), B.
  for (std::size_t r = 0; r < tileRows; ++r)
    for (std::size_t c = 0; c < tileCols; ++c)
      if (std::find(keys.begin(), keys.end(), keyAt(r, c)) == keys.end()) keys.push_back(keyAt(r, c));
  std::sort(keys.begin(), keys.end());
  if (keys.size() > BRIVANTO_RAW_HISTOGRAM_MAX_CHANNELS)
    return failWith(BRIVANTO_LIBRAW_ERR_FORMAT, err, cap, "colour filter pattern has too many channels");
  std::vector<int> colours;
  for (const auto& k : keys) colours.push_back(k.colour);

  if (white > 65535) return failWith(BRIVANTO_LIBRAW_ERR_FORMAT, err, cap, "white level past 16 bits");
  BinTables tables(white);
  std::vector<Cell> tile(tileRows * tileCols);
  // A channel can span several cells with different black levels; it reports the lowest of them.
  std::array<std::uint32_t, BRIVANTO_RAW_HISTOGRAM_MAX_CHANNELS> lowestBlack;
  lowestBlack.fill(UINT32_MAX);
  for (std::size_t r = 0; r < tileRows; ++r) {
    for (std::size_t c = 0; c < tileCols; ++c) {
      const auto key = keyAt(r, c);
      const int channel = static_cast<int>(std::find(keys.begin(), keys.end(), key) - keys.begin());
      const std::uint32_t black = blackOf(color, key.colour, r, c);
      // Every cell must leave room between its black level and white, or its bin table would
      // divide by a wrapped range.
      if (black >= white) return failWith(BRIVANTO_LIBRAW_ERR_FORMAT, err, cap, "white level not above black level");
      tile[r * tileCols + c] = Cell{channel, black, tables.forBlack(black)};
      auto& lowest = lowestBlack[static_cast<std::size_t>(channel)];
      lowest = std::min(lowest, black);
    }
  }
  out->channel_count = static_cast<std::int32_t>(keys.size());
  nameChannels(data.idata, colours, out);
  for (std::size_t i = 0; i < keys.size(); ++i) out->channels[i].black = lowestBlack[i];

  Counter counter(out, white);
  // A single-sample row is pitch/2 uint16 samples.
  const std::size_t pitch = sizes.raw_pitch / 2;
  for (std::size_t row = 0; row < height; ++row) {
    if (cancelled != nullptr && row % 64 == 0 && cancelled(cancelData))
      return failWith(LIBRAW_CANCELLED_BY_CALLBACK, err, cap, libraw_strerror(LIBRAW_CANCELLED_BY_CALLBACK));
    const std::uint16_t* line = raw.raw_image + (row + top) * pitch + left;
    // The row's cells are taken once per row from the tile row this image row repeats.
    const Cell* cells = &tile[(row % tileRows) * tileCols];
    // Column by column of the tile, so no division per sample.
    for (std::size_t c = 0; c < tileCols && c < width; ++c) {
      const Cell& cell = cells[c];
      for (std::size_t col = c; col < width; col += tileCols) counter.add(cell, line[col]);
    }
  }
  return BRIVANTO_LIBRAW_OK;
}

}  // namespace brivanto::raw::detail
