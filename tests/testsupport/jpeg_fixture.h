// SPDX-License-Identifier: GPL-3.0-or-later
// Small JPEG files for tests, with header segments spliced in.
#pragma once

#include <string>
#include <string_view>

namespace brivanto::testsupport {

// A baseline JPEG of a flat grey picture.
std::string tinyJPEG(int width = 16, int height = 16);

// `jpeg` with a segment (marker 0xFF `marker`, payload) inserted right after
// the start-of-image marker, ahead of the segments already there.
std::string withSegment(const std::string& jpeg, unsigned char marker, std::string_view payload);

// An APP1 XMP payload: the XMP identifier, then the packet.
std::string xmpPayload(std::string_view packet);

// `jpeg` carrying `packet` as its XMP segment.
std::string withXMP(const std::string& jpeg, std::string_view packet);

}  // namespace brivanto::testsupport
