// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/log.h"

#include <unistd.h>

#include <chrono>
#include <ctime>
#include <mutex>

#include "support/quote.h"

namespace brivanto::log {
namespace {

std::mutex sinkMu;
Sink sink;  // guarded by sinkMu; empty = standard error

void emitLine(std::string_view text) {
  // The lock is held across the sink call and every write, so lines from several threads never
  // interleave; a sink that logs would lock sinkMu again on the same thread.
  std::lock_guard lock(sinkMu);
  if (sink) {
    sink(text);
    return;
  }
  // One write per line keeps lines from several threads whole.
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    // A short write resumes where it stopped; an error or a zero return ends the loop and the rest
    // of the line is dropped.
    ssize_t n = ::write(STDERR_FILENO, p, left);
    if (n <= 0) break;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

std::tm localNow(long* millis) {
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  if (millis) {
    *millis = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  }
  std::tm tm{};
  // localtime_r also fills tm_gmtoff, which Structured::log turns into the zone suffix.
  localtime_r(&t, &tm);
  return tm;
}

std::string_view levelName(Level level) {
  switch (level) {
    case Level::Debug:
      return "DEBUG";
    case Level::Info:
      return "INFO";
    case Level::Warn:
      return "WARN";
    case Level::Error:
      return "ERROR";
  }
  // Reached only for a value outside the four enumerators.
  return "INFO";
}

// Source files relative to the source tree ("xmp/read.cpp:42").
std::string_view shortSource(std::string_view file) {
  auto pos = file.rfind("/src/");
  // The last "/src/" wins: "/b/src/app/src/xmp/read.cpp" gives "xmp/read.cpp"; a path without it
  // is kept whole.
  return pos == std::string_view::npos ? file : file.substr(pos + 5);
}

void appendValue(std::string& out, std::string_view value) {
  if (needsLogQuoting(value)) {
    out += quote(value);
  } else {
    out += value;
  }
}

}  // namespace

void setSink(Sink s) {
  std::lock_guard lock(sinkMu);
  sink = std::move(s);
}

void line(std::string_view message) {
  std::tm tm = localNow(nullptr);
  std::string out = fmt::format("{:04}/{:02}/{:02} {:02}:{:02}:{:02} ", tm.tm_year + 1900, tm.tm_mon + 1,
                                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  out += message;
  // out is never empty here because the timestamp comes first; a message already ending in a
  // newline gets no second one.
  if (out.back() != '\n') out += '\n';
  emitLine(out);
}

void Structured::log(Level level, std::string_view msg, std::initializer_list<Attr> attrs,
                     std::source_location where) const {
  // Levels compare by their numbers (Debug -4 up to Error 8), so the default Info threshold drops
  // only Debug.
  if (static_cast<int>(level) < static_cast<int>(threshold_)) return;
  long millis = 0;
  std::tm tm = localNow(&millis);
  std::string zone;
  long off = tm.tm_gmtoff;
  if (off == 0) {
    zone = "Z";
  } else {
    char sign = off < 0 ? '-' : '+';
    if (off < 0) off = -off;
    // An offset of -16200 s gives "-04:30": 16200/3600 is 4 hours and 1800/60 is 30 minutes;
    // leftover seconds are dropped.
    zone = fmt::format("{}{:02}:{:02}", sign, off / 3600, (off % 3600) / 60);
  }
  std::string out = fmt::format(
      "time={:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}{} level={} source=", tm.tm_year + 1900, tm.tm_mon + 1,
      tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, millis, zone, levelName(level));
  appendValue(out, fmt::format("{}:{}", shortSource(where.file_name()), where.line()));
  out += " msg=";
  appendValue(out, msg);
  for (const auto& [key, value] : attrs) {
    out += ' ';
    out += key;
    out += '=';
    // Keys go in as given; only values are quoted, and only when needed.
    appendValue(out, value);
  }
  out += '\n';
  emitLine(out);
}

}  // namespace brivanto::log
