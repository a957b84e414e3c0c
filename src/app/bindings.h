// SPDX-License-Identifier: GPL-3.0-or-later
// The bridge between the page's calls and App: method names, argument
// decoding and result encoding all live in bindings.cpp.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"

namespace brivanto::app {

enum class CallStatus {
  Ok,       // {"result": ...}
  Failed,   // the method returned an error: {"error": "<its text>"}
  Rejected  // unknown method, wrong arity, undecodable argument, body not an array
};

struct CallReply {
  CallStatus status;
  std::string body;  // the JSON object to send back
};

// Decodes `argsJson` (a JSON array of positional arguments), runs the method
// on the calling thread and encodes its outcome.
CallReply callBound(App& app, std::string_view method, std::string_view argsJson);

bool isBoundMethod(std::string_view method);
std::vector<std::string> boundMethodNames();

}  // namespace brivanto::app
