// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/error.h"

#include <cerrno>
#include <cstring>

namespace brivanto {

// Each call makes a fresh node, so two errors with the same text are neither == nor is() of each
// other.
Error::Error(std::string message)
    : node_(std::make_shared<const Node>(Node{std::move(message), nullptr, 0})) {}

Error Error::withCause(std::string message, const Error& cause) {
  // The cause is kept in a shared node of its own; the new node's errno stays 0, so errnoCode()
  // finds the cause's code.
  return Error(
      std::make_shared<const Node>(Node{std::move(message), std::make_shared<const Error>(cause), 0}));
}

Error Error::wrap(std::string_view prefix, const Error& cause) {
  std::string text(prefix);
  text += ": ";
  text += cause.message();
  return withCause(std::move(text), cause);
}

Error Error::fromErrno(int code) {
  // Go spells system errors in lower case ("no such file or directory");
  // strerror capitalises the first letter.
  std::string text = std::strerror(code);
  // Only the first letter is lowered, and only when the second is not a capital, so a text opening
  // with two capitals keeps both.
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' &&
      !(text.size() > 1 && text[1] >= 'A' && text[1] <= 'Z')) {
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  }
  return Error(std::make_shared<const Node>(Node{std::move(text), nullptr, code}));
}

Error Error::pathError(std::string_view op, std::string_view path, int code) {
  // For example, pathError("open", "/x", ENOENT) gives "open /x: no such file or directory", and
  // its cause keeps ENOENT for isNotExist().
  Error sys = fromErrno(code);
  std::string text(op);
  text += ' ';
  text += path;
  text += ": ";
  text += sys.message();
  return withCause(std::move(text), sys);
}

int Error::errnoCode() const {
  // The walk starts at the outermost error, so the first nonzero code found wins.
  for (const Error* e = this; e != nullptr; e = e->cause()) {
    if (e->node_->errnoCode != 0) return e->node_->errnoCode;
  }
  return 0;
}

bool Error::isNotExist() const {
  return errnoCode() == ENOENT;
}

bool Error::is(const Error& target) const {
  for (const Error* e = this; e != nullptr; e = e->cause()) {
    // Node pointers are compared, so a copy of a sentinel matches it and a new error with the same
    // text does not.
    if (e->node_ == target.node_) return true;
  }
  return false;
}

}  // namespace brivanto
