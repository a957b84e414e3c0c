// SPDX-License-Identifier: GPL-3.0-or-later
// JSON decoding and encoding of the values that cross the page boundary.
// Decoding is strict about types (a string is not a boolean, 2.5 is not an
// integer); JSON null gives the type's empty value; object keys match
// without regard to case, unknown keys are ignored.
#pragma once

#include <glib.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app.h"
#include "app/metadata_format.h"
#include "app/shell.h"
#include "support/utf8.h"

namespace brivanto::app::codec {

using Json = nlohmann::ordered_json;  // records keep their field order

// Bytes that travel as one Base64 string.
struct Bytes {
  std::string data;
};

// Records list their fields once, for both directions.
template <typename F>
void fields(OpenDialogOptions& o, F&& f) {
  f("DefaultDirectory", o.DefaultDirectory);
}
template <typename F>
void fields(app::ShellInfo& o, F&& f) {
  f("NativeMenu", o.NativeMenu);
  f("NativeDialogs", o.NativeDialogs);
}
template <typename F>
void fields(app::FolderListing& o, F&& f) {
  f("Path", o.Path);
  f("Parent", o.Parent);
  f("Folders", o.Folders);
}

template <typename F>
void fields(ImageFile& o, F&& f) {
  f("Path", o.Path);
  f("Name", o.Name);
  f("Rating", o.Rating);
  f("Label", o.Label);
  f("HasCompanion", o.HasCompanion);
}
template <typename F>
void fields(DateGroup& o, F&& f) {
  f("Date", o.Date);
  f("Count", o.Count);
  f("Files", o.Files);
}
template <typename F>
void fields(Metadata& o, F&& f) {
  f("Width", o.Width);
  f("Height", o.Height);
  f("CameraMake", o.CameraMake);
  f("CameraModel", o.CameraModel);
  f("LensMake", o.LensMake);
  f("LensModel", o.LensModel);
  f("ISO", o.ISO);
  f("Shutter", o.Shutter);
  f("Aperture", o.Aperture);
  f("FocalLength", o.FocalLength);
  f("ExposureBias", o.ExposureBias);
  f("CapturedAt", o.CapturedAt);
}
template <typename F>
void fields(RawHistogramChannel& o, F&& f) {
  f("Name", o.Name);
  f("Black", o.Black);
  f("Total", o.Total);
  f("ClippedHigh", o.ClippedHigh);
  f("ClippedLow", o.ClippedLow);
  f("Counts", o.Counts);
}
template <typename F>
void fields(RawHistogram& o, F&& f) {
  f("White", o.White);
  f("Width", o.Width);
  f("Height", o.Height);
  f("Channels", o.Channels);
}
template <typename F>
void fields(FrameFact& o, F&& f) {
  f("Path", o.Path);
  f("Ready", o.Ready);
  f("Score", o.Score);
  f("Captured", o.Captured);
}
// The progress events' keys begin with a lower-case letter.
template <typename F>
void fields(Progress& o, F&& f) {
  f("current", o.current);
  f("total", o.total);
  f("fileName", o.fileName);
}

template <typename T>
concept Record = requires(T& t) {
  fields(t, [](const char*, auto&) {});
};

// Declared ahead so that lists of records find them.
template <Record T>
std::string decode(const Json& j, T& out);
template <Record T>
Json encode(const T& v);
inline Json encode(const std::optional<image::CaptureTime>& v);
template <typename T>
Json encode(const std::optional<T>& v);

std::string kindOf(const Json& j);
bool keyEqualFold(std::string_view a, std::string_view b);

// Returns "" on success, else what went wrong.
inline std::string decode(const Json& j, bool& out) {
  if (j.is_null()) return out = false, "";
  if (!j.is_boolean()) return "expected boolean, got " + kindOf(j);
  out = j.get<bool>();
  return "";
}

inline std::string decode(const Json& j, int& out) {
  if (j.is_null()) return out = 0, "";
  if (j.is_number_integer()) {
    auto v = j.get<std::int64_t>();
    if (j.is_number_unsigned() && j.get<std::uint64_t>() > static_cast<std::uint64_t>(INT32_MAX)) {
      return "integer out of range";
    }
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
      return "integer out of range";
    out = static_cast<int>(v);
    return "";
  }
  return "expected integer, got " + kindOf(j);
}

inline std::string decode(const Json& j, std::string& out) {
  if (j.is_null()) return out.clear(), "";
  if (!j.is_string()) return "expected string, got " + kindOf(j);
  // Paths come back in the lossless form they went out in.
  out = utf8::unescapeBytes(j.get<std::string>());
  return "";
}

template <typename T>
std::string decode(const Json& j, std::vector<T>& out) {
  out.clear();
  if (j.is_null()) return "";
  if (!j.is_array()) return "expected array, got " + kindOf(j);
  out.resize(j.size());
  for (std::size_t i = 0; i < j.size(); ++i) {
    if (auto e = decode(j[i], out[i]); !e.empty()) return "element " + std::to_string(i) + ": " + e;
  }
  return "";
}

template <Record T>
std::string decode(const Json& j, T& out) {
  out = T{};
  if (j.is_null()) return "";
  if (!j.is_object()) return "expected object, got " + kindOf(j);
  std::string err;
  // Keys in document order, so a repeated key (in any case) ends with its last value.
  for (auto it = j.begin(); it != j.end() && err.empty(); ++it) {
    fields(out, [&](const char* name, auto& field) {
      if (err.empty() && keyEqualFold(it.key(), name)) {
        if (auto e = decode(it.value(), field); !e.empty()) err = std::string("field ") + name + ": " + e;
      }
    });
  }
  return err;
}

inline Json encode(bool v) {
  return v;
}
inline Json encode(int v) {
  return v;
}
inline Json encode(std::int64_t v) {
  return v;
}
inline Json encode(double v) {
  if (!std::isfinite(v)) return 0;
  // Whole numbers go out as integers (400, not 400.0).
  if (std::trunc(v) == v && std::fabs(v) < 9e15) return static_cast<std::int64_t>(v);
  return v;
}
// Every text goes out valid UTF-8 and lossless: a file name's bytes that
// are not UTF-8 travel escaped (utf8::escapeBytes), so the page can hand the
// path back byte for byte.
inline Json encode(const std::string& v) {
  return utf8::escapeBytes(v);
}
// A point in time: RFC 3339 with its offset, the zero time when unknown.
inline Json encode(const std::optional<image::CaptureTime>& v) {
  return formatRFC3339(v);
}
// Any other value that may be missing: null then.
template <typename T>
Json encode(const std::optional<T>& v) {
  return v ? encode(*v) : Json(nullptr);
}
inline Json encode(const Bytes& v) {
  gchar* b64 = g_base64_encode(reinterpret_cast<const guchar*>(v.data.data()), v.data.size());
  Json out = std::string(b64);
  g_free(b64);
  return out;
}
template <typename T>
Json encode(const std::vector<T>& v) {
  Json out = Json::array();  // never null, also when empty
  for (const auto& e : v) out.push_back(encode(e));
  return out;
}
template <Record T>
Json encode(const T& v) {
  Json out = Json::object();
  fields(const_cast<T&>(v), [&](const char* name, auto& field) { out[name] = encode(field); });
  return out;
}

}  // namespace brivanto::app::codec
