#pragma once
// A system on a scripted laboratory with its web view open on a free loopback port, and a
// client that asks from another thread while this one polls, as the system's waits do.
#include <httplib.h>

#include <future>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "tests/acq/acq_fixture.h"
#include "web/web_view.h"

namespace daq::test {

// Two detectors whose bursts come again at every start.
inline const char* kWebLab = R"(
seed = 5
fifo_depth = 1024
[[source]]
adc = 0
burst = 2000
every_start = true
background = 0.5
peaks = [ { centroid = 1200, width = 40, weight = 1 } ]
[[source]]
adc = 1
burst = 300
every_start = true
peaks = [ { centroid = 100, width = 3 } ]
)";

inline const char* kWebSetup =
    "define det0 4096\ndefine det1 1024\ndefine xy 4096 type 1\nvector 0 det0\nvector 1 det1\nloadint adc8\n";

struct Reply {
  int status = 0;  // 0: no answer at all
  std::string body;
  httplib::Headers headers;
  nlohmann::json json() const { return nlohmann::json::parse(body); }
  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? "" : it->second;
  }
};

// The program's limits, but with time for the foreground to answer when a checker slows it
// down fifty times; the tests of that limit set their own.
inline HttpLimits test_limits() {
  HttpLimits limits;
  limits.answer_timeout_ms = 60000;
  return limits;
}

struct WebDaq : LabDaq {
  explicit WebDaq(const std::string& token = {}, HttpLimits limits = test_limits()) : LabDaq(kWebLab, kWebSetup) {
    run();
    std::string error;
    EXPECT_TRUE(open_web_view(d, "127.0.0.1:0", token, error, limits)) << error;
    if (d.web.view) port = d.web.view->port();
  }

  // Runs f on another thread, polling here until it is done.
  template <typename F>
  auto while_polling(F f) {
    auto done = std::async(std::launch::async, std::move(f));
    while (done.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
      d.platform.poll_now();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return done.get();
  }

  static Reply reply_of(const httplib::Result& r) {
    Reply out;
    if (!r) return out;
    out.status = r->status;
    out.body = r->body;
    out.headers = r->headers;
    return out;
  }

  Reply get(const std::string& path, const httplib::Headers& headers = {}) {
    return while_polling([&] {
      httplib::Client c("127.0.0.1", port);
      c.set_read_timeout(10);
      return reply_of(c.Get(path.c_str(), headers));
    });
  }

  Reply post(const std::string& path, const std::string& body) {
    return while_polling([&] {
      httplib::Client c("127.0.0.1", port);
      return reply_of(c.Post(path.c_str(), body, "text/plain"));
    });
  }

  ArrayDescriptor& array(const char* name) { return d.store.array_table[find_array(d.store, name)]; }

  int port = 0;
};

}  // namespace daq::test
