#pragma once
// The web view's HTTP side. One thread of its own runs every connection as an event loop:
// it reads each request within its limits, checks it (Host, token, method), serves the
// built-in page and hands every question about the system to the request queue, then sends
// the answer the poll made. It never touches the system itself, and no client can hold what
// another needs: a connection is given a fixed time for each request and each answer, and
// the oldest of those waiting on their clients make room for new ones.
//
// The server lives in a module of its own (web/http_library.cpp, daq_http.so), loaded when
// the view is first started.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "web/listen_address.h"
#include "web/request_queue.h"

namespace daq {

// The server's limits.
struct HttpLimits {
  int max_connections = 64;       // open at once; well under the program's descriptors
  int max_per_address = 16;       // of those, from one client address
  int request_timeout_ms = 3000;  // for a whole request to arrive, counted from when the
                                  // connection begins to wait for it (so also an idle one's life)
  int write_timeout_ms = 5000;    // for the client to take a whole answer
  int keep_alive_requests = 100;  // on one connection
  size_t max_body = 1024;         // a GET has no body; anything larger is refused (413)
  size_t max_header_bytes = 16384;  // the request line and the header lines (414, 431 beyond)
  int max_header_lines = 100;       // (431 beyond)
  int answer_timeout_ms = 5000;   // for the foreground to answer (503 after)
};

// What the module serves with.
class HttpService {
 public:
  virtual ~HttpService() = default;
  virtual bool start(std::string& error) = 0;
  virtual void stop() = 0;
  virtual int port() const = 0;
};

class HttpServer {
 public:
  // token: empty for none; otherwise every request must carry it.
  HttpServer(RequestQueue& queue, ListenAddress address, std::string token, HttpLimits limits = {});
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Loads the module, binds the address and starts serving; false with the reason in error.
  bool start(std::string& error);
  // Stops accepting, closes every connection and waits for the server's thread to end.
  void stop();
  int port() const { return service_ ? service_->port() : 0; }

 private:
  RequestQueue& queue_;
  ListenAddress address_;
  std::string token_;
  HttpLimits limits_;
  std::unique_ptr<HttpService> service_;
};

// Compares a secret in a time that does not depend on where the texts differ.
inline bool same_secret(std::string_view given, std::string_view expected) {
  unsigned char diff = given.size() == expected.size() ? 0 : 1;
  for (size_t i = 0; i < expected.size(); ++i) {
    const unsigned char g = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
    diff |= g ^ static_cast<unsigned char>(expected[i]);
  }
  return diff == 0;
}

}  // namespace daq
