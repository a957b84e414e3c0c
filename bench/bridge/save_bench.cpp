// SPDX-License-Identifier: GPL-3.0-or-later
// Sends SaveImageRating for each photo given, one after another over one
// keep-alive connection as the page does, and prints the time from request
// to answer: median, p95 and mean in milliseconds. With --ping it sends
// GetCopyXMP instead, as often: the cost of the bridge alone.
//   save_bench [--ping] PORT TOKEN ROUNDS PHOTO...
#include <fmt/format.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string jsonString(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  bool ping = argc > 1 && std::string(argv[1]) == "--ping";
  if (ping) {
    --argc;
    ++argv;
  }
  if (argc < 5) {
    std::fprintf(stderr, "usage: save_bench [--ping] PORT TOKEN ROUNDS PHOTO...\n");
    return 2;
  }
  int port = std::stoi(argv[1]);
  std::string token = argv[2];
  int rounds = std::stoi(argv[3]);
  std::vector<std::string> photos(argv + 4, argv + argc);

  httplib::Client client("127.0.0.1", port);
  client.set_keep_alive(true);
  client.set_tcp_nodelay(true);  // as browsers do
  httplib::Headers headers{{"X-Brivanto-Token", token}};
  std::vector<double> ms;
  int failures = 0;
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t i = 0; i < photos.size(); ++i) {
      // A different rating each time, so every save really changes the file.
      std::string body = fmt::format("[{},{}]", jsonString(photos[i]), (round + static_cast<int>(i)) % 6);
      auto t0 = std::chrono::steady_clock::now();
      auto res = ping ? client.Post("/api/call/GetCopyXMP", headers, "[]", "application/json")
                      : client.Post("/api/call/SaveImageRating", headers, body, "application/json");
      auto t1 = std::chrono::steady_clock::now();
      if (!res || res->status != 200 || res->body != (ping ? R"({"result":true})" : R"({"result":null})")) {
        ++failures;
        if (failures < 5) std::fprintf(stderr, "save failed: %s\n", res ? res->body.c_str() : "no answer");
      }
      ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
  }
  std::sort(ms.begin(), ms.end());
  double sum = 0;
  for (double v : ms) sum += v;
  auto at = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * ms.size()))]; };
  std::printf("saves=%zu failures=%d median_ms=%.3f p95_ms=%.3f mean_ms=%.3f\n", ms.size(), failures, at(0.5),
              at(0.95), sum / ms.size());
  return failures == 0 ? 0 : 1;
}
