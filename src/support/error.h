// SPDX-License-Identifier: GPL-3.0-or-later
// Errors as values: a message, an optional cause, and an identity that
// sentinel errors keep through any amount of wrapping.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace brivanto {

class Error {
 public:
  // A new error with its own identity and no cause ("path is empty").
  explicit Error(std::string message);

  // An error whose text is `message` (already formatted, usually containing
  // cause.message()) and whose cause stays reachable.
  static Error withCause(std::string message, const Error& cause);

  // "prefix: <cause text>", the cause kept.
  static Error wrap(std::string_view prefix, const Error& cause);

  // A system error for errno `code`: lower-case text ("no such file or
  // directory"), the code kept for isNotExist().
  static Error fromErrno(int code);

  // "<op> <path>: <system text>", the errno kept.
  static Error pathError(std::string_view op, std::string_view path, int code);

  const std::string& message() const { return node_->message; }
  // The wrapped error, or nullptr.
  const Error* cause() const { return node_->cause.get(); }
  // The errno anywhere in the chain (first found), or 0.
  int errnoCode() const;
  bool isNotExist() const;

  // True when this error or any error in its cause chain is `target`
  // (the same value, not an equal text).
  bool is(const Error& target) const;

  friend bool operator==(const Error& a, const Error& b) { return a.node_ == b.node_; }

 private:
  struct Node {
    std::string message;
    std::shared_ptr<const Error> cause;
    int errnoCode = 0;
  };
  explicit Error(std::shared_ptr<const Node> node) : node_(std::move(node)) {}
  std::shared_ptr<const Node> node_;
};

template <typename T>
using Result = std::expected<T, Error>;

// Shorthand for returning a failure: `return fail(err);`.
inline std::unexpected<Error> fail(Error e) {
  return std::unexpected<Error>(std::move(e));
}
inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected<Error>(Error(std::move(message)));
}

}  // namespace brivanto
