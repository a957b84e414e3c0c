// The one JSON value this shell writes itself: a string literal. The
// bindings' codec lives in app/ with nlohmann; the shell stays free of it
// for the four fields of a dialog request.
#pragma once

#include <string>
#include <string_view>

namespace brivanto::shell::browser {

// `s` as a JSON string literal, quotes included. Control characters are
// escaped; bytes that are not valid UTF-8 travel in the bindings' lossless
// form (utf8::escapeBytes), so the result is always valid JSON.
std::string jsonString(std::string_view s);

}  // namespace brivanto::shell::browser
