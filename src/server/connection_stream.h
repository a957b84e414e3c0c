// SPDX-License-Identifier: GPL-3.0-or-later
// The stream GatedServer serves every request of a connection on: what the
// HTTP library's own socket stream does (buffered reads, a time limit on
// every read and write), kept for the whole connection so bytes read ahead
// belong to the next request, plus sending a range of a file straight from
// the page cache to the socket (sendfile) as part of a response body.
#pragma once

#include <httplib.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace brivanto::server {

class ConnectionStream : public httplib::Stream {
 public:
  ConnectionStream(int sock, std::chrono::microseconds readTimeout, std::chrono::microseconds writeTimeout);

  bool is_readable() const override;
  bool is_writable() const override;
  ssize_t read(char* ptr, size_t size) override;
  ssize_t write(const char* ptr, size_t size) override;
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  socket_t socket() const override { return sock_; }

  // Bytes of the next request already read from the socket.
  bool buffered() const { return offset_ < filled_; }

  // Sends `length` bytes of `fd` from `offset` as the next bytes of the body
  // that `sink` writes; the library counts them as written through it. False
  // when the client went away, a write timed out, or the file ended before
  // `length` bytes: the body is then cut short, and the connection must end.
  bool writeFileRange(httplib::DataSink& sink, int fd, std::uint64_t offset, std::uint64_t length);

 private:
  ssize_t receive(char* ptr, std::size_t size);
  bool sendFile(int fd, std::uint64_t offset, std::uint64_t length);

  struct Address {
    std::string ip;
    int port = 0;
  };

  int sock_;
  std::chrono::microseconds readTimeout_, writeTimeout_;
  mutable std::optional<Address> remote_, local_;
  std::optional<bool> pipeSignalIgnored_;
  std::array<char, 4096> buf_{};
  std::size_t offset_ = 0, filled_ = 0;

  // The range writeFileRange hands to the sink, sent when the sink writes.
  struct PendingRange {
    int fd = -1;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
  };
  PendingRange pending_;
};

// The stream of the request this thread is serving, while GatedServer
// serves one on it; null elsewhere.
ConnectionStream* currentConnectionStream();

class ServingOnThisThread {
 public:
  explicit ServingOnThisThread(ConnectionStream& stream);
  ~ServingOnThisThread();
  ServingOnThisThread(const ServingOnThisThread&) = delete;
  ServingOnThisThread& operator=(const ServingOnThisThread&) = delete;

 private:
  ConnectionStream* previous_;
};

// A file range as the next bytes of `sink`'s body: through the serving
// connection's sendfile when there is one, else read and written in pieces.
// False as for ConnectionStream::writeFileRange.
bool writeFileRange(httplib::DataSink& sink, int fd, std::uint64_t offset, std::uint64_t length);

}  // namespace brivanto::server
