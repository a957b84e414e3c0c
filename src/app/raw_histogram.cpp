// SPDX-License-Identifier: GPL-3.0-or-later
// The sensor-data histogram of a RAW frame, for the viewer and the highlight filter.
#include "app/app.h"
#include "core/fileutil/image.h"
#include "support/quote.h"

namespace brivanto::app {

Result<RawHistogram> App::GetRawHistogram(const std::string& path, bool viewer) {
  // Non-RAW paths are refused before the histogram store is asked, with the quoted path in the
  // message.
  if (!fileutil::IsRAW(path)) return fail(Error("RAW histogram of " + quote(path) + ": not a RAW file"));
  auto h = rawHistograms_->get(shellContext().ctx, path, viewer);
  // The store's error reaches the page unchanged.
  if (!h) return fail(h.error());
  RawHistogram out;
  out.White = h->white;
  out.Width = h->width;
  out.Height = h->height;
  // Channels keep the store's order; each count is converted to the record's std::int64_t, and
  // Counts is reserved to the source size so the copy allocates once.
  for (const auto& c : h->channels) {
    RawHistogramChannel ch;
    ch.Name = c.name;
    ch.Black = c.black;
    ch.Total = static_cast<std::int64_t>(c.total);
    ch.ClippedHigh = static_cast<std::int64_t>(c.clippedHigh);
    ch.ClippedLow = static_cast<std::int64_t>(c.clippedLow);
    ch.Counts.reserve(c.counts.size());
    for (auto n : c.counts) ch.Counts.push_back(static_cast<std::int64_t>(n));
    out.Channels.push_back(std::move(ch));
  }
  return out;
}

}  // namespace brivanto::app
