#include "web/request_queue.h"

#include "web/json.h"

#include <algorithm>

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
  ticket->on_answer = nullptr;
  // Not taken yet: the foreground need not answer it at all.
  entries_.erase(std::remove(entries_.begin(), entries_.end(), ticket), entries_.end());
  count_waiting();
}

Ticket RequestQueue::take() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (entries_.empty()) return nullptr;
  Ticket t = std::move(entries_.front());
  entries_.pop_front();
  count_waiting();
  return t;
}

void RequestQueue::finish(const Ticket& ticket, WebAnswer answer) {
  AnswerHandler handler;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return;
    handler = std::move(ticket->on_answer);
    ticket->on_answer = nullptr;
  }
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
