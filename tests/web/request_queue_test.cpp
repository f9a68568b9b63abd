// The hand-over between the server and the foreground: the order in which waiting requests
// are taken (the client whose answers cost least lately first, else the oldest), a request
// withdrawn before or after it was taken, and a closed queue.
#include <gtest/gtest.h>

#include "web/request_queue.h"

namespace daq::test {
namespace {

using std::chrono::milliseconds;

WebRequest from(const std::string& client, const std::string& path) { return WebRequest{path, {}, client}; }

TEST(WebRequestQueue, TheClientThatCostLeastLatelyGoesFirstElseTheOldest) {
  RequestQueue q;
  std::vector<std::string> answered;
  const auto note = [&](const std::string& what) { return [&answered, what](WebAnswer) { answered.push_back(what); }; };
  q.submit(from("10.0.0.1", "/a1"), note("a1"));
  q.submit(from("10.0.0.1", "/a2"), note("a2"));
  q.submit(from("10.0.0.2", "/b1"), note("b1"));
  q.submit(from("10.0.0.3", "/c1"), note("c1"));
  // Nobody charged yet: the oldest.
  Ticket t = q.take();
  ASSERT_TRUE(t);
  EXPECT_EQ(t->request.path, "/a1");
  q.charge("10.0.0.1", milliseconds(30));
  q.charge("10.0.0.2", milliseconds(1));
  q.finish(t, {});
  // 10.0.0.3 has cost nothing, 10.0.0.2 little: they come before 10.0.0.1's second request.
  EXPECT_EQ(q.take()->request.path, "/c1");
  EXPECT_EQ(q.take()->request.path, "/b1");
  // Only what is allowed is taken.
  EXPECT_FALSE(q.take([](const WebRequest& r) { return r.path == "/b1"; }));
  EXPECT_EQ(q.take([](const WebRequest& r) { return r.path == "/a2"; })->request.path, "/a2");
  EXPECT_FALSE(q.take());
  EXPECT_FALSE(q.waiting());
  EXPECT_EQ(answered, std::vector<std::string>{"a1"});
}

TEST(WebRequestQueue, AWithdrawnRequestIsNeitherTakenNorAnswered) {
  RequestQueue q;
  int answers = 0;
  const Ticket before = q.submit(from("c", "/x"), [&](WebAnswer) { ++answers; });
  q.withdraw(before);
  EXPECT_FALSE(q.waiting());
  EXPECT_FALSE(q.take());
  const Ticket taken_then_withdrawn = q.submit(from("c", "/y"), [&](WebAnswer) { ++answers; });
  const Ticket t = q.take();
  ASSERT_EQ(t, taken_then_withdrawn);
  q.withdraw(taken_then_withdrawn);
  q.finish(t, {});
  EXPECT_EQ(answers, 0);
  // Closed: nothing is queued and nothing taken before is answered.
  q.submit(from("c", "/z"), [&](WebAnswer) { ++answers; });
  const Ticket taken = q.take();
  q.close();
  q.finish(taken, {});
  EXPECT_FALSE(q.submit(from("c", "/w"), [&](WebAnswer) { ++answers; }));
  EXPECT_EQ(answers, 0);
}

}  // namespace
}  // namespace daq::test
