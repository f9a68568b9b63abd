#pragma once
// The live web view of the spectra and the run: a read-only HTTP server started from
// DAQ_HTTP. Its requests wait in a queue that the poll drains, so every answer is made by the
// foreground between two steps of the system, never while a table is half-changed.
#include <cstdio>
#include <string>

#include "platform/poller.h"
#include "web/change_tracker.h"
#include "web/http_server.h"
#include "web/request_queue.h"

namespace daq {

struct Daq;

class WebView : public Poller {
 public:
  WebView(Daq& d, ListenAddress address, std::string token, HttpLimits limits);
  ~WebView() override;

  bool start(std::string& error);
  int port() const { return server_.port(); }
  // Answers what waits: nothing but one atomic load when nothing does.
  void poll_now() override;

  // Requests answered in one poll, so that a burst of them never holds the poll long.
  static constexpr int kAnswersPerPoll = 8;

 private:
  Daq& daq_;
  RequestQueue queue_;
  ChangeTracker tracker_;
  HttpServer server_;
};

// Starts the view on address ("127.0.0.1:8053"; see parse_listen_address) with token (empty:
// none; needed for any address but loopback). False with the reason in error.
bool open_web_view(Daq& d, const std::string& address, const std::string& token, std::string& error,
                   HttpLimits limits = {});
void close_web_view(Daq& d);

// At start: opens the view when DAQ_HTTP is set (DAQ_HTTP_TOKEN the token), and writes one
// line to out saying where it is or why it could not start. The system goes on either way.
void start_web_view(Daq& d, FILE* out);

}  // namespace daq
