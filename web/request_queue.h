#pragma once
// The hand-over between the web server's thread and the foreground. The server queues a
// request with what to do with its answer and goes on serving others; the poll takes what
// waits, answers it from the system's tables and hands the answer on. The queue's lock guards
// only the queue, never the system: the foreground reads the tables with nobody else touching
// them.
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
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
  std::string client;  // the client's address, for the order of answers

  // The value of the first parameter called name, or null.
  const std::string* param(std::string_view name) const;
};

struct WebAnswer {
  int status = 200;
  std::string content_type = "application/json";
  std::string body;
};

// Called with the answer, on the foreground's thread: it must only hand the answer on.
using AnswerHandler = std::function<void(WebAnswer)>;

// A request taken from the queue by the foreground, answered with RequestQueue::finish.
struct PendingRequest {
  WebRequest request;
  AnswerHandler on_answer;  // empty once answered or withdrawn
};
using Ticket = std::shared_ptr<PendingRequest>;

class RequestQueue {
 public:
  // From the server: queues the request; on_answer gets its answer at a later poll. Null when
  // the queue is closed.
  Ticket submit(WebRequest request, AnswerHandler on_answer);
  // From the server: the answer is no longer wanted (its client gave up or its time passed).
  void withdraw(const Ticket& ticket);

  // From the foreground: whether anything waits (one atomic load, for every poll).
  bool waiting() const { return waiting_.load(std::memory_order_acquire) != 0; }
  // From the foreground: the next request to answer among those allowed (all when null), or
  // null: the oldest of the client whose answers took the least of the foreground's time
  // lately, so that a client asking for costly answers over and over does not hold up
  // another's.
  Ticket take(const std::function<bool(const WebRequest&)>& allowed = nullptr);
  // From the foreground: the time an answer to client took (it decays by half each second).
  void charge(const std::string& client, std::chrono::nanoseconds spent);
  // From the foreground: hands the answer on (if it is still wanted).
  void finish(const Ticket& ticket, WebAnswer answer);

  // No more requests; no answer is handed on after this.
  void close();

 private:
  void count_waiting() { waiting_.store(entries_.size(), std::memory_order_release); }

  using Clock = std::chrono::steady_clock;
  double cost_of(const std::string& client, Clock::time_point now);

  struct Cost {
    double seconds = 0;  // decayed to `at`
    Clock::time_point at;
  };

  std::mutex mutex_;
  std::deque<Ticket> entries_;
  std::map<std::string, Cost> costs_;  // clients charged lately
  std::atomic<size_t> waiting_{0};
  bool closed_ = false;
};

// A JSON error answer: {"error": text}.
WebAnswer error_answer(int status, std::string_view text);

}  // namespace daq
