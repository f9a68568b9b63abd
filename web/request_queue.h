#pragma once
// The hand-over between the web server's threads and the foreground. A library thread queues
// a request and waits; the poll takes what waits, answers it from the system's tables and
// hands the answer back. The queue's lock guards only the queue, never the system: the
// foreground reads the tables with nobody else touching them.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace daq {

// The part of an HTTP request that the answer depends on.
struct WebRequest {
  std::string path;  // decoded: "/api/arrays/det0"
  std::vector<std::pair<std::string, std::string>> params;  // the query, decoded

  // The value of the first parameter called name, or null.
  const std::string* param(std::string_view name) const;
};

struct WebAnswer {
  int status = 200;
  std::string content_type = "application/json";
  std::string body;
};

// A request taken from the queue by the foreground, answered with RequestQueue::finish.
struct PendingRequest {
  WebRequest request;
  WebAnswer answer;
  bool done = false;
};
using Ticket = std::shared_ptr<PendingRequest>;

class RequestQueue {
 public:
  // From a library thread: queues the request and waits until the foreground has answered it.
  // False when timeout passes first or the queue is closed.
  bool ask(WebRequest request, WebAnswer& answer, std::chrono::milliseconds timeout);

  // From the foreground: whether anything waits (one atomic load, for every poll).
  bool waiting() const { return waiting_.load(std::memory_order_acquire) != 0; }
  // From the foreground: the oldest waiting request, or null.
  Ticket take();
  // From the foreground: hands the answer to the thread that waits for it (if it still does).
  void finish(const Ticket& ticket, WebAnswer answer);

  // No more requests: every waiting asker returns without an answer.
  void close();

 private:
  void count_waiting() { waiting_.store(entries_.size(), std::memory_order_release); }

  std::mutex mutex_;
  std::condition_variable answered_;
  std::deque<Ticket> entries_;
  std::atomic<size_t> waiting_{0};
  bool closed_ = false;
};

// A JSON error answer: {"error": text}.
WebAnswer error_answer(int status, std::string_view text);

}  // namespace daq
