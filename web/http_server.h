#pragma once
// The web view's HTTP side, on cpp-httplib. Its threads check each request (Host, token,
// method), serve the built-in page and hand every question about the system to the request
// queue, then send the answer the poll made. They never touch the system itself, so a slow
// or stuck client holds up only its own thread.
#include <memory>
#include <string>
#include <thread>

#include "web/listen_address.h"
#include "web/request_queue.h"

namespace httplib {
class Server;
}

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

class HttpServer {
 public:
  // token: empty for none; otherwise every request must carry it.
  HttpServer(RequestQueue& queue, ListenAddress address, std::string token, HttpLimits limits = {});
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds the address and starts serving; false with the reason in error.
  bool start(std::string& error);
  // Stops accepting and waits for the library's threads to end.
  void stop();
  int port() const { return port_; }

 private:
  void install_routes();

  RequestQueue& queue_;
  ListenAddress address_;
  std::string token_;
  HttpLimits limits_;
  std::unique_ptr<httplib::Server> server_;
  std::thread listener_;
  int port_ = 0;
};

// Compares a secret in a time that does not depend on where the texts differ.
bool same_secret(std::string_view given, std::string_view expected);

}  // namespace daq
