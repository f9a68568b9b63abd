/*
 * Answers the web server's queued requests from the foreground's poll. The view is polled from a
 * successful start until its destructor takes it off the pollers. Each poll works on one request
 * at a time, within a time budget and a credit for large or small answers, and keeps an unfinished
 * one in current_ for the next poll. Opening and closing a view also keep the address and the
 * token flag in d.web in step with it.
 */
#include "web/web_view.h"

#include <algorithm>
#include <cstdlib>

#include "app/daq.h"
#include "platform/process.h"

namespace daq {

// Defined here, where WebView is a complete type: unique_ptr needs that to delete the view.
Web::Web() = default;
Web::~Web() = default;

WebView::WebView(Daq& d, ListenAddress address, std::string token, HttpLimits limits)
    : daq_(d), server_(queue_, std::move(address), std::move(token), limits) {}

WebView::~WebView() {
  daq_.platform.remove_poller(this);
  queue_.close();  // whoever still waits is let go before the threads are joined
  server_.stop();
}

bool WebView::start(std::string& error) {
  if (!server_.start(error)) return false;
  daq_.platform.add_poller(this);
  return true;
}

void WebView::poll_now() {
  if (!current_ && !queue_.waiting()) return;
  using Clock = AnswerJob::Clock;
  const auto begin = Clock::now();
  large_.refill(begin - refilled_);
  small_.refill(begin - refilled_);
  refilled_ = begin;
  const auto until = begin + kPollBudget;
  for (int answered = 0; answered < kAnswersPerPoll; ++answered) {
    if (!current_) {
      const bool large_ok = large_.credit.count() > 0, small_ok = small_.credit.count() > 0;
      if (!large_ok && !small_ok) break;
      // When one share is used up, requests of the other kind can still be taken.
      Ticket ticket = queue_.take([&](const WebRequest& r) { return large_answer(daq_, r) ? large_ok : small_ok; });
      if (!ticket) break;
      const bool large = large_answer(daq_, ticket->request);
      current_.emplace(InProgress{ticket, AnswerJob(ticket->request), large ? &large_ : &small_});
    } else if (current_->share->credit.count() <= 0) {
      // An unfinished answer waits for credit in its own share, and no other request is begun
      // meanwhile.
      break;
    }
    const auto step_begin = Clock::now();
    current_->job.step(daq_, tracker_, until);
    const auto spent = Clock::now() - step_begin;
    queue_.charge(current_->ticket->request.client, spent);
    // The full step is deducted, even beyond what was left: 2 ms of credit less a step of 5 ms
    // leaves -3 ms, to be made up before this share is used again.
    current_->share->credit -= spent;
    if (!current_->job.done()) break;  // the rest at the next poll
    queue_.finish(current_->ticket, current_->job.take());
    current_.reset();
    if (Clock::now() >= until) break;
  }
}

bool open_web_view(Daq& d, const std::string& address, const std::string& token, std::string& error,
                   HttpLimits limits) {
  // The old view goes first, so a failure below leaves no view at all.
  close_web_view(d);
  ListenAddress a;
  if (!parse_listen_address(address, a, error)) return false;
  if (!a.loopback && token.empty()) {
    error = a.host + " is not a loopback address: set DAQ_HTTP_TOKEN for it";
    return false;
  }
  auto view = std::make_unique<WebView>(d, a, token, limits);
  if (!view->start(error)) return false;
  // The port is asked for after the start, since port 0 is settled only then.
  d.web.url = web_url(a, view->port());
  d.web.token_required = !token.empty();
  d.web.view = std::move(view);
  return true;
}

void close_web_view(Daq& d) {
  d.web.view.reset();
  d.web.url.clear();
  d.web.token_required = false;
}

void start_web_view(Daq& d, FILE* out) {
  // Kept by the server only: programs started from the shell do not inherit it, and the
  // process's own environment shows it no more.
  const std::string token = take_secret_variable("DAQ_HTTP_TOKEN");
  const char* address = std::getenv("DAQ_HTTP");
  if (!address || !*address) return;
  std::string error;
  if (open_web_view(d, address, token, error))
    std::fprintf(out, "Web view on %s (read-only%s).\n", d.web.url.c_str(), token.empty() ? "" : "; a token is needed");
  else
    std::fprintf(out, "Web view not started: %s.\n", error.c_str());
}

}  // namespace daq
