/*
 * Keeps requests from their submission until they are answered, and picks the next one by how much
 * time each client's answers have lately cost. A request waits in entries_ until take removes it;
 * its ticket is then answered through finish, which calls the handler unless the request was
 * withdrawn or the queue closed. charge records the costs that take compares. One mutex guards the
 * entries, the costs and the handlers, and the atomic count is stored again after each change of
 * the entries.
 */
#include "web/request_queue.h"

#include "web/json.h"

#include <algorithm>
#include <cmath>

namespace daq {

const std::string* WebRequest::param(std::string_view name) const {
  for (const auto& [key, value] : params)
    if (key == name) return &value;
  return nullptr;
}

Ticket RequestQueue::submit(WebRequest request, AnswerHandler on_answer) {
  auto entry = std::make_shared<PendingRequest>();
  entry->request = std::move(request);
  entry->on_answer = std::move(on_answer);
  std::lock_guard<std::mutex> lock(mutex_);
  if (closed_) return nullptr;
  entries_.push_back(entry);
  count_waiting();
  return entry;
}

void RequestQueue::withdraw(const Ticket& ticket) {
  if (!ticket) return;
  std::lock_guard<std::mutex> lock(mutex_);
  // This also reaches a ticket already taken: finish then finds no handler and drops the answer.
  ticket->on_answer = nullptr;
  // Not taken yet: the foreground need not answer it at all.
  entries_.erase(std::remove(entries_.begin(), entries_.end(), ticket), entries_.end());
  count_waiting();
}

namespace {
constexpr double kCostHalfLife = 1.0;  // seconds
}  // namespace

// Call with mutex_ held. A cost of 0.4 s counts as 0.1 s two seconds later; an unknown client
// costs nothing.
double RequestQueue::cost_of(const std::string& client, Clock::time_point now) {
  const auto it = costs_.find(client);
  if (it == costs_.end()) return 0;
  const double age = std::chrono::duration<double>(now - it->second.at).count();
  return it->second.seconds * std::exp2(-age / kCostHalfLife);
}

Ticket RequestQueue::take(const std::function<bool(const WebRequest&)>& allowed) {
  std::lock_guard<std::mutex> lock(mutex_);
  // At most the server's connections wait: a scan is cheap.
  const Clock::time_point now = Clock::now();
  auto best = entries_.end();
  double best_cost = 0;
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (allowed && !allowed((*it)->request)) continue;
    const double c = costs_.empty() ? 0 : cost_of((*it)->request.client, now);
    if (best == entries_.end() || c < best_cost) {
      best = it;
      best_cost = c;
      if (c == 0) break;  // none comes before the oldest of a client not charged lately
    }
  }
  if (best == entries_.end()) return nullptr;
  Ticket t = std::move(*best);
  entries_.erase(best);
  count_waiting();
  return t;
}

void RequestQueue::charge(const std::string& client, std::chrono::nanoseconds spent) {
  std::lock_guard<std::mutex> lock(mutex_);
  const Clock::time_point now = Clock::now();
  // The old cost is decayed to now before the new time is added, so one figure and its time stand
  // for all earlier charges.
  const double seconds = cost_of(client, now) + std::chrono::duration<double>(spent).count();
  costs_[client] = Cost{seconds, now};
  // Clients not charged for a while are forgotten.
  if (costs_.size() > 256) {
    for (auto it = costs_.begin(); it != costs_.end();)
      it = cost_of(it->first, now) < 1e-6 ? costs_.erase(it) : std::next(it);
  }
}

void RequestQueue::finish(const Ticket& ticket, WebAnswer answer) {
  AnswerHandler handler;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return;
    handler = std::move(ticket->on_answer);
    ticket->on_answer = nullptr;
  }
  // Called with the lock released, so that a handler which comes back to the queue does not
  // deadlock on mutex_.
  if (handler) handler(std::move(answer));
}

void RequestQueue::close() {
  std::lock_guard<std::mutex> lock(mutex_);
  closed_ = true;
  for (const Ticket& t : entries_) t->on_answer = nullptr;
  entries_.clear();
  count_waiting();
}

WebAnswer error_answer(int status, std::string_view text) {
  JsonWriter j;
  j.begin_object().key("error").value(text).end_object();
  WebAnswer a;
  a.status = status;
  a.body = j.take();
  return a;
}

}  // namespace daq
