// SPDX-License-Identifier: GPL-3.0-or-later
// Pieces of the C wrapper that are easier to test on their own than through a
// RAW file: message and text copying, the metadata mapping, the cancel hook.
#pragma once

#include <libraw/libraw.h>

#include <cstddef>
#include <cstdint>
#include <ctime>

#include "core/raw/libraw/brivanto_libraw.h"

namespace brivanto::raw::detail {

// Bounded print of one message: at most cap - 1 bytes and always a NUL;
// a null buffer or cap 0 writes nothing; a null message reads
// "unknown LibRaw error".
void copyErrorText(char* buf, std::size_t cap, const char* message) noexcept;

// Copies a LibRaw text field of srcCap bytes into dst[dstCap]: it stops at the
// source's NUL or at the end of the source field, whichever comes first (a
// full source field has no NUL), truncates to dstCap - 1 and always ends
// with a NUL. A null source gives "".
void copyFixedText(char* dst, std::size_t dstCap, const char* src, std::size_t srcCap) noexcept;

// LibRaw's timestamp as seconds since the epoch; 0 when it is 0 or less.
std::int64_t capturedAtFromTimestamp(std::time_t timestamp) noexcept;

// Fills `out` from an opened processor's data.
void fillMetadata(const libraw_data_t& data, brivanto_raw_metadata* out) noexcept;

// LibRaw's image type as the wrapper's format code (anything unknown: 0).
std::int32_t previewFormatFromLibRaw(int type) noexcept;

// The frame header of a JPEG: pixel size, components and sample precision.
// False when no start-of-frame segment is found before the scan data.
struct JPEGFrame {
  int width = 0;
  int height = 0;
  int components = 0;
  int precision = 0;
};
bool readJPEGFrame(const std::uint8_t* data, std::size_t size, JPEGFrame* frame) noexcept;

// Counts an unpacked processor's sensor data into `out` (see
// brivanto_libraw_raw_histogram). Returns 0 or a wrapper code with the
// message in `err`; `cancelled` is asked between rows.
std::int32_t countRawHistogram(LibRaw& processor, bool (*cancelled)(void*), void* cancelData,
                               brivanto_raw_histogram* out, char* err, std::size_t cap);

// LibRaw's progress callback; `data` is the cancel token (may be null).
// Nonzero makes LibRaw abort the running step.
int cancelProgressCallback(void* data, enum LibRaw_progress stage, int iteration, int expected);

// Sees every stage LibRaw reports, on the developing thread, before the
// cancel check: lets tests hold a development at a chosen stage and cancel it
// there. Null (the default) observes nothing.
using ProgressObserver = void (*)(void* data, enum LibRaw_progress stage);
void setProgressObserver(ProgressObserver observer, void* data) noexcept;

}  // namespace brivanto::raw::detail
