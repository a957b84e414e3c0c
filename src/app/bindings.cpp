// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/bindings.h"

#include <functional>
#include <map>
#include <tuple>
#include <utility>

#include "app/json_codec.h"
#include "app/json_depth.h"
#include "support/ascii.h"
#include "support/utf8.h"

namespace brivanto::app {
namespace {

using codec::Json;

// Indent -1 gives compact output with no added whitespace; the false argument leaves non-ASCII
// characters unescaped.
std::string dumpJson(const Json& j) {
  // Invalid UTF-8 (a file name from an odd file system) becomes U+FFFD
  // instead of failing the whole reply.
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// A successful reply is {"result": value}; a null value is used for calls that return nothing.
CallReply okReply(Json result) {
  Json body = Json::object();
  body["result"] = std::move(result);
  return {CallStatus::Ok, dumpJson(body)};
}

// A failed reply is {"error": text}, carrying the status the caller chose (Rejected or Failed).
CallReply errorReply(CallStatus status, const std::string& text) {
  Json body = Json::object();
  // Shown to the user, never parsed: the names in it made readable.
  body["error"] = utf8::readable(text);
  return {status, dumpJson(body)};
}

// Handles three shapes of return value: Result<void>, which becomes a null result or an error; any
// other type with value_type and error_type, whose contained value is encoded; and a plain value,
// which is encoded directly. For example, a Result<int> holding 3 gives {"result":3}.
template <typename R>
CallReply reply(R&& value) {
  using T = std::decay_t<R>;
  if constexpr (std::is_same_v<T, Result<void>>) {
    if (!value) return errorReply(CallStatus::Failed, value.error().message());
    return okReply(nullptr);
  } else if constexpr (requires {
                         typename T::value_type;
                         typename T::error_type;
                       }) {
    if (!value) return errorReply(CallStatus::Failed, value.error().message());
    return okReply(codec::encode(*value));
  } else {
    return okReply(codec::encode(value));
  }
}

// arity is the exact number of JSON arguments required. call reports a decoding problem through
// err and not through its returned reply.
struct Method {
  std::size_t arity;
  std::function<CallReply(App&, const Json& args, std::string& err)> call;
};

// Wraps fn(App&, Args...) so that it takes a JSON array of arguments.
template <typename... Args, typename Fn>
Method method(Fn fn) {
  Method m;
  m.arity = sizeof...(Args);
  // The arguments are decoded left to right into a tuple. Once err is set, the remaining decodes
  // are skipped. args[index] can only be reached because callBound has already checked that the
  // array has exactly arity entries.
  m.call = [fn](App& app, const Json& args, std::string& err) -> CallReply {
    std::tuple<std::decay_t<Args>...> values;
    std::size_t index = 0;
    std::apply(
        [&](auto&... v) {
          ((err.empty() ? (void)([&] {
             if (auto e = codec::decode(args[index], v); !e.empty()) {
               // The message counts from one: a bad second argument gives "argument 2: …".
               err = "argument " + std::to_string(index + 1) + ": " + e;
             }
             ++index;
           }())
                        : (void)0),
           ...);
        },
        values);
    // The reply is empty here; callBound sees err and replies Rejected.
    if (!err.empty()) return {};
    auto invoke = [&] { return std::apply([&](auto&... v) { return fn(app, v...); }, values); };
    // A function that returns void still replies, with a null result.
    if constexpr (std::is_void_v<decltype(invoke())>) {
      invoke();
      return okReply(nullptr);
    } else {
      return reply(invoke());
    }
  };
  return m;
}

// A bound App member: name and member function, arguments taken from its signature.
template <typename R, typename... Args>
Method member(R (App::*m)(Args...)) {
  // The decayed types make a const std::string& parameter a std::string stored in the tuple, which
  // is then passed to the member function as an lvalue.
  return method<Args...>([m](App& app, std::decay_t<Args>&... args) { return (app.*m)(args...); });
}

// The page can call in before the start-up thread stored the shell.
app::Shell* shellOf(App& app) {
  // Waits up to five seconds. After that the shell may still be null, and each caller below has
  // its own fallback.
  return app.awaitShellContext(std::chrono::seconds(5)).shell;
}

// The table: every method the page may call.
const std::map<std::string, Method, std::less<>>& table() {
  // A function-local static, built once on first use; C++ guarantees that this initialisation is
  // thread-safe. std::less<> lets find and contains take a string_view without building a
  // std::string.
  static const std::map<std::string, Method, std::less<>> methods = {
      // Settings.
      {"GetCopyXMP", member(&App::GetCopyXMP)},
      {"GetShowAfterExport", member(&App::GetShowAfterExport)},
      {"GetAutoAdvanceAfterImageChange", member(&App::GetAutoAdvanceAfterImageChange)},
      {"SetCopyXMP", member(&App::SetCopyXMP)},
      {"SetShowAfterExport", member(&App::SetShowAfterExport)},
      {"SetAutoAdvanceAfterImageChange", member(&App::SetAutoAdvanceAfterImageChange)},
      {"GetKeepZoomBetweenFrames", member(&App::GetKeepZoomBetweenFrames)},
      {"SetKeepZoomBetweenFrames", member(&App::SetKeepZoomBetweenFrames)},
      {"GetShowHistogram", member(&App::GetShowHistogram)},
      {"SetShowHistogram", member(&App::SetShowHistogram)},
      {"GetShowRawHistogram", member(&App::GetShowRawHistogram)},
      {"SetShowRawHistogram", member(&App::SetShowRawHistogram)},
      {"GetShowFrameScores", member(&App::GetShowFrameScores)},
      {"SetShowFrameScores", member(&App::SetShowFrameScores)},
      {"GetBurstGapMs", member(&App::GetBurstGapMs)},
      {"SetBurstGapMs", member(&App::SetBurstGapMs)},
      // Menu and dialogs.
      {"SetExportMenuEnabled", member(&App::SetExportMenuEnabled)},
      {"OpenFolderDialog", member(&App::OpenFolderDialog)},
      {"OpenExportDialog", member(&App::OpenExportDialog)},
      // The folder given on the command line, handed over once.
      {"TakeStartFolder", member(&App::TakeStartFolder)},
      // Reveal and file reading.
      {"RevealFile", member(&App::RevealFile)},
      {"ReadFile", method<std::string>([](App& app, std::string& path) -> Result<codec::Bytes> {
         // Wrapped rather than bound with member(), so the file contents are encoded as
         // codec::Bytes instead of as a JSON string.
         auto data = app.ReadFile(path);
         if (!data) return fail(data.error());
         return codec::Bytes{std::move(*data)};
       })},
      // Ratings and labels.
      {"SaveImageRating", member(&App::SaveImageRating)},
      {"SaveImageLabel", member(&App::SaveImageLabel)},
      {"GetImageRating", member(&App::GetImageRating)},
      {"GetImageLabel", member(&App::GetImageLabel)},
      // Listing, date groups, metadata, export.
      {"ListFiles", member(&App::ListFiles)},
      {"ListFilesForSelection", member(&App::ListFilesForSelection)},
      {"ScanDateGroups", member(&App::ScanDateGroups)},
      {"GetImageMetadata", member(&App::GetImageMetadata)},
      {"ExportFiles", member(&App::ExportFiles)},
      {"GetRawHistogram", member(&App::GetRawHistogram)},
      // Thumbnails.
      {"PreGenerateThumbs", member(&App::PreGenerateThumbs)},
      {"GetFrameFacts", member(&App::GetFrameFacts)},
      // The window shell: what it offers, and folder choosers drawn by the page.
      {"GetShellInfo", method<>([](App& app) {
         auto* shell = shellOf(app);
         // With no shell, the reply is a default ShellInfo and not an error.
         return shell ? shell->info() : app::ShellInfo{};
       })},
      {"AnswerFolderDialog",
       method<std::string, std::string>([](App& app, std::string& id, std::string& path) {
         auto* shell = shellOf(app);
         return shell ? shell->answerFolderDialog(id, path)
                      : Result<void>(fail("window shell is not running"));
       })},
      {"ListFolders", method<std::string>([](App& app, std::string& path) -> Result<app::FolderListing> {
         auto* shell = shellOf(app);
         if (!shell) return fail("window shell is not running");
         return shell->listFolders(path);
       })},
      {"CreateFolder", method<std::string, std::string>(
                           [](App& app, std::string& parent, std::string& name) -> Result<std::string> {
                             auto* shell = shellOf(app);
                             if (!shell) return fail("window shell is not running");
                             return shell->createFolder(parent, name);
                           })},
  };
  return methods;
}

}  // namespace

namespace codec {

// Only floating-point numbers carry their text, so 1.5 gives "number 1.5" while 7 gives just
// "number".
std::string kindOf(const Json& j) {
  switch (j.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return "boolean";
    case Json::value_t::string:
      return "string";
    case Json::value_t::array:
      return "array";
    case Json::value_t::object:
      return "object";
    case Json::value_t::number_float:
      return "number " + j.dump();
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "number";
    default:
      return "value";
  }
}

// Compares key names ignoring ASCII letter case, by delegating to ascii::equalFold.
bool keyEqualFold(std::string_view a, std::string_view b) {
  return ascii::equalFold(a, b);
}

}  // namespace codec

CallReply callBound(App& app, std::string_view name, std::string_view argsJson) {
  auto it = table().find(name);
  if (it == table().end()) return errorReply(CallStatus::Rejected, "unknown method " + std::string(name));
  // Nesting depth is checked on the raw text before parsing, so deeply nested input is refused
  // before the parser ever sees it.
  if (!jsonNestingWithin(argsJson, kMaxJsonNesting)) {
    return errorReply(CallStatus::Rejected,
                      "the arguments nest deeper than " + std::to_string(kMaxJsonNesting) + " levels");
  }
  // With exceptions turned off, malformed JSON yields a discarded value instead of throwing.
  Json args = Json::parse(argsJson, nullptr, false);
  if (args.is_discarded() || !args.is_array()) {
    return errorReply(CallStatus::Rejected, "the request body must be a JSON array of arguments");
  }
  const Method& m = it->second;
  // An exact match is required; for example, SaveImageRating called with one element is refused
  // before anything is decoded.
  if (args.size() != m.arity) {
    return errorReply(CallStatus::Rejected, std::string(name) + " takes " + std::to_string(m.arity) +
                                                " argument(s), got " + std::to_string(args.size()));
  }
  std::string err;
  CallReply r;
  try {
    // Both argument decoding and the App method itself run inside this try.
    r = m.call(app, args, err);
  } catch (const std::exception& e) {
    // Methods return errors as values; this only catches a library throwing.
    return errorReply(CallStatus::Failed, std::string(name) + ": " + e.what());
  }
  // Decode errors are Rejected rather than Failed, and are prefixed with the method name, as in
  // "SaveImageRating: argument 2: …".
  if (!err.empty()) return errorReply(CallStatus::Rejected, std::string(name) + ": " + err);
  return r;
}

bool isBoundMethod(std::string_view method) {
  return table().contains(method);
}

std::vector<std::string> boundMethodNames() {
  std::vector<std::string> names;
  // The names come out in the map's sorted order.
  for (const auto& [name, m] : table()) names.push_back(name);
  return names;
}

}  // namespace brivanto::app
