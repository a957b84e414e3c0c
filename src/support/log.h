// SPDX-License-Identifier: GPL-3.0-or-later
// The two loggers. Both write to standard error unless a test redirects them.
#pragma once

#include <fmt/format.h>

#include <functional>
#include <initializer_list>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>

namespace brivanto::log {

// Receives every finished line (with its trailing '\n'). Tests swap it.
using Sink = std::function<void(std::string_view line)>;
void setSink(Sink sink);  // nullptr restores standard error

// Root line logger: "2026/03/01 14:05:09 <message>\n" in local time.
void line(std::string_view message);
template <typename... Args>
void linef(fmt::format_string<Args...> format, Args&&... args) {
  line(fmt::format(format, std::forward<Args>(args)...));
}

// Structured key=value logger:
// time=2026-03-01T14:05:09.123+03:00 level=INFO source=xmp/xmp.cpp:42 msg="..." path=... err="..."
enum class Level { Debug = -4, Info = 0, Warn = 4, Error = 8 };
using Attr = std::pair<std::string_view, std::string_view>;

class Structured {
 public:
  explicit Structured(Level threshold = Level::Info) : threshold_(threshold) {}
  void log(Level level, std::string_view msg, std::initializer_list<Attr> attrs,
           std::source_location where = std::source_location::current()) const;
  void debug(std::string_view msg, std::initializer_list<Attr> attrs = {},
             std::source_location where = std::source_location::current()) const {
    log(Level::Debug, msg, attrs, where);
  }
  void info(std::string_view msg, std::initializer_list<Attr> attrs = {},
            std::source_location where = std::source_location::current()) const {
    log(Level::Info, msg, attrs, where);
  }
  void warn(std::string_view msg, std::initializer_list<Attr> attrs = {},
            std::source_location where = std::source_location::current()) const {
    log(Level::Warn, msg, attrs, where);
  }
  void error(std::string_view msg, std::initializer_list<Attr> attrs = {},
             std::source_location where = std::source_location::current()) const {
    log(Level::Error, msg, attrs, where);
  }

 private:
  Level threshold_;
};

}  // namespace brivanto::log
