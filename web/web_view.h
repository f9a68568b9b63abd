#pragma once
// The live web view of the spectra and the run: a read-only HTTP server started from
// DAQ_HTTP. Its requests wait in a queue that the poll drains, so every answer is made by the
// foreground between two steps of the system, never while a table is half-changed.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

#include "platform/poller.h"
#include "web/change_tracker.h"
#include "web/http_server.h"
#include "web/request_queue.h"
#include "web/web_api.h"

namespace daq {

struct Daq;

class WebView : public Poller {
 public:
  WebView(Daq& d, ListenAddress address, std::string token, HttpLimits limits);
  ~WebView() override;

  bool start(std::string& error);
  int port() const { return server_.port(); }
  // Answers what waits, for about kPollBudget: nothing but one atomic load when nothing does.
  void poll_now() override;

  // The time one poll gives to answers (about one 32767-channel answer) and the most answers
  // it gives, so that a burst of requests never holds the event path up.
  static constexpr std::chrono::microseconds kPollBudget{300};
  static constexpr int kAnswersPerPoll = 8;
  // Over time the answers take at most these shares of the foreground: requests that come
  // faster (clients asking for costly answers over and over) wait, or get a 503, while the
  // event path keeps its rate. Small answers (the status, up to kSmallAnswerChannels) have a
  // share of their own, so that a page or a script looking now and then is answered at once
  // whatever others ask for. A burst up to a share's burst goes at once.
  struct Share {
    double fraction;
    std::chrono::duration<double> burst, credit;  // credit: what may be spent now
    void refill(std::chrono::duration<double> elapsed) { credit = std::min(credit + elapsed * fraction, burst); }
  };
  static constexpr double kLargeShare = 0.02, kSmallShare = 0.02;
  static constexpr std::chrono::milliseconds kLargeBurst{30}, kSmallBurst{20};

 private:
  struct InProgress {
    Ticket ticket;
    AnswerJob job;
    Share* share;  // the share its time comes from
  };

  Daq& daq_;
  RequestQueue queue_;
  ChangeTracker tracker_;
  std::optional<InProgress> current_;  // an answer that needs more polls
  Share large_{kLargeShare, kLargeBurst, kLargeBurst};
  Share small_{kSmallShare, kSmallBurst, kSmallBurst};
  AnswerJob::Clock::time_point refilled_ = AnswerJob::Clock::now();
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
