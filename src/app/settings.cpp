// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "support/ascii.h"
#include "support/fs.h"

namespace brivanto::app {
namespace {

// Where a known key's value goes: a switch, or a number brought within its
// bounds by `fit`.
struct Field {
  // Set by match: flag for a switch, or number together with fit for the burst gap; an empty Field
  // stands for an unknown key.
  bool* flag = nullptr;
  int* number = nullptr;
  int (*fit)(double) = nullptr;
  explicit operator bool() const { return flag != nullptr || number != nullptr; }
  // Names the field's type in error messages.
  const char* type() const { return flag != nullptr ? "bool" : "int"; }
};

// Reads the top-level object event by event, so that keys match without
// regard to case and a repeated key counts in document order.
class SettingsReader : public nlohmann::json_sax<nlohmann::json> {
 public:
  explicit SettingsReader(appSettings& out) : out_(out) {}
  std::string error;

  // A null document, like a null value, changes nothing.
  bool null() override { return depth_ == 0 || take("null", nullptr, nullptr); }
  bool boolean(bool v) override { return take("bool", &v, nullptr); }
  // Every numeric form goes through double so fit alone clamps and rounds it; a bool at a number
  // field is still a type error.
  bool number_integer(number_integer_t v) override { return number(static_cast<double>(v)); }
  bool number_unsigned(number_unsigned_t v) override { return number(static_cast<double>(v)); }
  bool number_float(number_float_t v, const string_t&) override { return number(v); }
  // Strings fail only at the top level or at a known key; typeError lets them pass under an
  // unknown one.
  bool string(string_t&) override { return typeError("string"); }
  bool binary(binary_t&) override { return typeError("binary"); }
  bool start_object(std::size_t) override { return open("object"); }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open("array"); }
  bool end_array() override { return close(); }
  bool key(string_t& k) override {
    // Only top-level keys choose the field; a nested key leaves the outer key's Field in place,
    // and its values are skipped by depth.
    if (depth_ == 1) field_ = match(k);
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    std::string what = ex.what();
    // Drop the library's "[json.exception.parse_error.101] " tag.
    if (auto pos = what.find("] "); what.rfind("[json.exception", 0) == 0 && pos != std::string::npos) {
      what = what.substr(pos + 2);
    }
    error = what;
    return false;
  }

 private:
  static Field switchField(bool& v) { return {&v, nullptr, nullptr}; }
  // Compared without case, so "CopyXmp" sets CopyXMP; fieldName_ keeps the key as written for the
  // error text.
  Field match(std::string_view k) {
    fieldName_ = k;
    if (ascii::equalFold(k, "copyXMP")) return switchField(out_.CopyXMP);
    if (ascii::equalFold(k, "showAfterExport")) return switchField(out_.ShowAfterExport);
    if (ascii::equalFold(k, "autoAdvanceAfterImageChange"))
      return switchField(out_.AutoAdvanceAfterImageChange);
    if (ascii::equalFold(k, "keepZoomBetweenFrames")) return switchField(out_.KeepZoomBetweenFrames);
    if (ascii::equalFold(k, "showHistogram")) return switchField(out_.ShowHistogram);
    if (ascii::equalFold(k, "showRawHistogram")) return switchField(out_.ShowRawHistogram);
    if (ascii::equalFold(k, "showFrameScores")) return switchField(out_.ShowFrameScores);
    if (ascii::equalFold(k, "burstGapMs")) return {nullptr, &out_.BurstGapMs, clampBurstGapMs};
    return {};
  }
  bool number(double v) { return take("number", nullptr, &v); }
  // A value at the top level of the object goes into its field when the
  // types agree (null keeps the default); anything deeper belongs to an
  // unknown key and is skipped.
  bool take(std::string_view kind, const bool* flag, const double* amount) {
    // A bare scalar document such as true is refused.
    if (depth_ == 0) return typeError(kind);
    if (depth_ > 1 || !field_) return true;
    // A null at a known key keeps the value it had.
    if (flag == nullptr && amount == nullptr) return true;
    if (flag != nullptr && field_.flag != nullptr) {
      *field_.flag = *flag;
      return true;
    }
    if (amount != nullptr && field_.number != nullptr) {
      *field_.number = field_.fit(*amount);
      return true;
    }
    // A mismatch such as "copyXMP": 1 gives "cannot unmarshal number into settings field copyXMP
    // of type bool".
    return typeError(kind);
  }
  bool open(const char* kind) {
    // A top-level array is refused; an object or array as a known key's value is too, while under
    // an unknown key depth just follows the nesting.
    if (depth_ == 0 && std::string_view(kind) != "object") return typeError(kind);
    if (depth_ == 1 && field_) return typeError(kind);
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }
  bool typeError(std::string_view kind) {
    if (depth_ == 0) {
      error = "cannot unmarshal " + std::string(kind) + " into settings of type object";
    } else if (depth_ == 1 && field_) {
      error = "cannot unmarshal " + std::string(kind) + " into settings field " + fieldName_ + " of type " +
              field_.type();
    } else {
      return true;  // inside an unknown key
    }
    return false;
  }

  // Values are written into out_ as they are read.
  appSettings& out_;
  int depth_ = 0;
  Field field_;
  std::string fieldName_;
};

Result<std::string> userConfigDir() {
#ifdef __APPLE__
  const char* home = std::getenv("HOME");
  if (!home || !*home) return fail("$HOME is not defined");
  return std::string(home) + "/Library/Application Support";
#else
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // An empty variable counts as unset.
  if (!xdg || !*xdg) {
    const char* home = std::getenv("HOME");
    if (!home || !*home) return fail("neither $XDG_CONFIG_HOME nor $HOME are defined");
    return std::string(home) + "/.config";
  }
  // A relative $XDG_CONFIG_HOME is an error rather than a reason to fall back to $HOME.
  if (xdg[0] != '/') return fail("path in $XDG_CONFIG_HOME is relative");
  return std::string(xdg);
#endif
}

}  // namespace

int clampBurstGapMs(double ms) {
  // NaN and infinities give the default, not a bound.
  if (!std::isfinite(ms)) return kDefaultBurstGapMs;
  // Clamped, then rounded half away from zero: 50 gives 100, 2500.5 gives 2501, 1e9 gives 10000.
  return static_cast<int>(std::lround(std::clamp(ms, double{kMinBurstGapMs}, double{kMaxBurstGapMs})));
}

Result<std::string> appSettingsPath() {
  auto dir = userConfigDir();
  if (!dir) return fail(Error::wrap("get user config directory", dir.error()));
  return fs::joinPath(fs::joinPath(*dir, "Brivanto"), "settings.json");
}

Result<appSettings> loadAppSettings(const std::string& path) {
  auto data = fs::readFile(path);
  if (!data) {
    // Only a missing file gives defaults without an error; any other read failure is wrapped.
    if (data.error().isNotExist()) return appSettings{};
    return fail(Error::wrap("read settings", data.error()));
  }
  appSettings decoded;
  SettingsReader reader(decoded);
  // Strict mode: text after the closing brace is a parse error.
  bool ok = nlohmann::json::sax_parse(*data, &reader, nlohmann::json::input_format_t::json, true);
  if (!ok) {
    std::string message = reader.error;
    // Empty or whitespace-only content gets this message in place of the library's.
    if (data->find_first_not_of(" \t\r\n") == std::string::npos) message = "unexpected end of JSON input";
    // Keeps the wrapped error from having an empty message.
    if (message.empty()) message = "invalid settings document";
    // Values already written into decoded are dropped with it.
    return fail(Error::wrap("decode settings", Error(message)));
  }
  return decoded;
}

std::string encodeAppSettings(const appSettings& s) {
  // Fixed key order, no spaces; the keys are the ones match accepts, so a saved file loads back.
  auto b = [](bool v) { return v ? "true" : "false"; };
  return std::string("{\"copyXMP\":") + b(s.CopyXMP) + ",\"showAfterExport\":" + b(s.ShowAfterExport) +
         ",\"autoAdvanceAfterImageChange\":" + b(s.AutoAdvanceAfterImageChange) +
         ",\"keepZoomBetweenFrames\":" + b(s.KeepZoomBetweenFrames) +
         ",\"showHistogram\":" + b(s.ShowHistogram) + ",\"showRawHistogram\":" + b(s.ShowRawHistogram) +
         ",\"showFrameScores\":" + b(s.ShowFrameScores) + ",\"burstGapMs\":" + std::to_string(s.BurstGapMs) +
         "}";
}

Result<void> saveAppSettings(const std::string& path, const appSettings& settings) {
  std::string data = encodeAppSettings(settings);
  std::string dir = fs::cleanPath(path);
  auto slash = dir.rfind('/');
  // The parent of the cleaned path: "/a/b/settings.json" gives "/a/b", "settings.json" gives ".",
  // "/settings.json" gives "/".
  dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : dir.substr(0, slash));
  // The folder is made before the write, mode 0755; the file gets 0600, readable and writable by
  // its owner only.
  if (auto r = fs::mkdirAll(dir, 0755); !r) return fail(Error::wrap("create settings directory", r.error()));
  // Replaced atomically: a crash mid-write never leaves a broken file.
  return fs::writeFileAtomic(path, data, 0600);
}

}  // namespace brivanto::app
