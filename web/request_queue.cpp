/*
 * Passes each request as a shared entry from the asking thread to the foreground and back, under
 * one mutex. ask() queues it and sleeps, take() removes the oldest entry, and finish() fills it
 * and wakes the askers. Each change to the queue refreshes the count that waiting() reads without
 * the lock.
 */
#include "web/request_queue.h"

#include "web/json.h"

#include <algorithm>

namespace daq {

const std::string* WebRequest::param(std::string_view name) const {
  for (const auto& [key, value] : params)
    if (key == name) return &value;
  return nullptr;
}

bool RequestQueue::ask(WebRequest request, WebAnswer& answer, std::chrono::milliseconds timeout) {
  auto entry = std::make_shared<PendingRequest>();
  entry->request = std::move(request);
  std::unique_lock<std::mutex> lock(mutex_);
  if (closed_) return false;
  entries_.push_back(entry);
  count_waiting();
  // An answer finished before the asker wakes still counts, even if the queue was closed or the
  // time ran out meanwhile.
  const bool done = answered_.wait_for(lock, timeout, [&] { return entry->done || closed_; }) && entry->done;
  if (!done) {
    // Not taken yet: the foreground need not answer it any more. Taken: its answer is dropped.
    entries_.erase(std::remove(entries_.begin(), entries_.end(), entry), entries_.end());
    count_waiting();
    return false;
  }
  answer = std::move(entry->answer);
  return true;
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
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ticket->answer = std::move(answer);
    ticket->done = true;
  }
  // All askers sleep on the one condition variable, so each must wake to look at its own entry.
  answered_.notify_all();
}

void RequestQueue::close() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    entries_.clear();
    count_waiting();
  }
  answered_.notify_all();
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
