#pragma once
// The web view's HTTP side. Its threads (cpp-httplib's) check each request (Host, token,
// method), serve the built-in page and hand every question about the system to the request
// queue, then send the answer the poll made. They never touch the system itself, so a slow
// or stuck client holds up only its own thread.
//
// The library lives in a module of its own (web/http_library.cpp, daq_http.so), loaded when
// the view is first started: its TLS and compression libraries are then mapped only by a
// program that serves the web view.
#include <memory>
#include <string>
#include <string_view>

#include "web/listen_address.h"
#include "web/request_queue.h"

namespace daq {

// The library's limits.
struct HttpLimits {
  int threads = 16;              // connections served at once; more wait to be accepted
  int read_timeout_s = 3;        // for a request to arrive whole
  int write_timeout_s = 3;       // for the client to take each part of an answer
  int keep_alive_s = 3;          // an idle connection is closed after this
  int keep_alive_requests = 100;
  size_t max_body = 1024;        // a GET has no body; anything larger is refused (413)
  int answer_timeout_ms = 5000;  // for the foreground to answer (503 after)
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
  // Stops accepting and waits for the library's threads to end.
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
