// The web view's safety: the token, the Host check, read-only methods, the server's limits
// (an oversized request, a client that never reads), an answer the foreground does not give,
// the start refusals, and the listen addresses.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "acq/status.h"
#include "tests/web/web_fixture.h"
#include "web/json.h"
#include "web/listen_address.h"

namespace daq::test {
namespace {

using Clock = std::chrono::steady_clock;

// Has +, / and =, which must be escaped in a query; a bare + there would be read as a space.
const char kToken[] = "s3cret-token+/=";

TEST(WebSafety, EveryRequestCarriesTheTokenWhenThereIsOne) {
  WebDaq t(kToken);
  // The same token as token_query writes it: + is %2B, / is %2F and = is %3D.
  const std::string query = "?token=s3cret-token%2B%2F%3D";
  // A token one character short and one with a character too many are both refused, and the page's
  // own files need the token as much as the data does. The word Bearer may be in either case, the
  // token may not.
  const struct {
    std::string path;
    httplib::Headers headers;
    int status;
  } cases[] = {
      {"/api/status", {}, 401},
      {"/api/status", {{"Authorization", "Bearer wrong"}}, 401},
      {"/api/status", {{"Authorization", "Bearer s3cret-token+/"}}, 401},
      {"/api/status", {{"Authorization", "Bearer s3cret-token+/=x"}}, 401},
      {"/api/status?token=wrong", {}, 401},
      {"/", {}, 401},
      {"/app.js", {}, 401},
      {"/api/status", {{"Authorization", std::string("Bearer ") + kToken}}, 200},
      {"/api/status", {{"Authorization", std::string("bearer ") + kToken}}, 200},
      {"/api/arrays/det0" + query, {}, 200},
      {"/" + query, {}, 200},
      {"/app.js" + query, {}, 200},
  };
  for (const auto& c : cases) {
    const Reply r = t.get(c.path, c.headers);
    EXPECT_EQ(r.status, c.status) << c.path;
    if (c.status == 401) {
      EXPECT_EQ(r.header("WWW-Authenticate"), "Bearer");
      // The refusal must not repeat any part of the right token, whatever the client sent.
      EXPECT_EQ(r.body.find("s3cret"), std::string::npos);
    }
  }
  // The page's own links carry the token, so that its scripts load.
  EXPECT_NE(t.get("/" + query).body.find("src=\"app.js" + query + "\""), std::string::npos);
  // And the status shows that one is needed, never the token itself.
  const std::string status = format_status(collect_status(t.d));
  EXPECT_NE(status.find("read-only, token needed"), std::string::npos);
  EXPECT_EQ(status.find("s3cret"), std::string::npos);
}

// A shorter, longer or empty text and one in another case are all different secrets; a common
// beginning is not enough.
TEST(WebSafety, SecretsCompareWhole) {
  EXPECT_TRUE(same_secret("abc", "abc"));
  for (const char* other : {"", "ab", "abd", "abcd", "Abc"}) EXPECT_FALSE(same_secret(other, "abc")) << other;
}

TEST(WebSafety, ForeignHostIsRefused) {
  WebDaq t;
  const std::string port = std::to_string(t.port);
  const struct {
    std::string host;
    int status;
  } cases[] = {
      {"127.0.0.1:" + port, 200},
      {"localhost:" + port, 200},
      {"LOCALHOST", 200},
      {"127.0.0.1", 200},
      {"attacker.example:" + port, 403},  // a rebound name
      {"attacker.example", 403},
      {"127.0.0.1:1" + port, 403},
      {"127.0.0.2:" + port, 403},
      {"localhost:" + port + "x", 403},
      {"[::1]:" + port, 403},
  };
  for (const auto& c : cases) {
    const Reply r = t.get("/api/status", {{"Host", c.host}});
    EXPECT_EQ(r.status, c.status) << c.host;
  }
}

TEST(WebSafety, NothingButGetIsAnswered) {
  WebDaq t;
  const Reply r = t.post("/api/status", "run=off");
  EXPECT_EQ(r.status, 405);
  EXPECT_EQ(r.header("Allow"), "GET, HEAD");
  EXPECT_EQ(r.json().at("error"), "the web view is read-only");
}

TEST(WebSafety, OversizedRequestsAreRefused) {
  WebDaq t;
  EXPECT_EQ(t.post("/api/status", std::string(100000, 'x')).status, 413);
  EXPECT_EQ(t.get("/api/arrays/det0?start=" + std::string(20000, '1')).status, 414);
  EXPECT_EQ(t.get("/api/status", {{"X-Filler", std::string(20000, 'y')}}).status, 431);
  EXPECT_EQ(t.get("/api/status").status, 200);  // and the view goes on
}

// A connection that sends requests for the longest array and reads nothing.
int stuck_client(int port, int requests) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  // The Host header must name the server, or the answer would be a short 403 instead of the array.
  // HTTP/1.1 keeps the connection open by default, so all the requests can follow each other on
  // it.
  const std::string request = "GET /api/arrays/big HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
  std::string all;
  for (int i = 0; i < requests; ++i) all += request;
  // A request is some 55 bytes, so a hundred are about 5.5 KB and go out in one send even though
  // the answers are not read.
  EXPECT_EQ(send(fd, all.data(), all.size(), 0), static_cast<ssize_t>(all.size()));
  // The connection stays open; the caller owns the descriptor and must close it.
  return fd;
}

TEST(WebSafety, ClientThatNeverReadsHoldsUpOnlyItsOwnConnection) {
  HttpLimits limits;
  limits.write_timeout_ms = 300;
  WebDaq t({}, limits);
  t.run("define big 32767\n");
  ArrayDescriptor& big = t.array("big");
  std::fill(big.data, big.data + big.length, 65535);
  const size_t answer_bytes = t.get("/api/arrays/big").body.size();

  const int fd = stuck_client(t.port, 100);  // far more than the socket buffers hold
  const auto begin = Clock::now();
  // Meanwhile the view answers others at once, and the foreground keeps polling.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(t.get("/api/status").status, 200);
  EXPECT_LT(Clock::now() - begin, std::chrono::seconds(1));
  // After the write timeout the stuck connection is given up: it gets what the socket
  // buffers held of its first answer, far less than asked.
  // The wait is for the view to close it (the client's socket sees its end behind the data it
  // has not read), at most five seconds.
  t.while_polling([fd] {
    pollfd p = {fd, POLLRDHUP, 0};
    ::poll(&p, 1, 5000);
  });
  size_t received = 0;
  char buffer[65536];
  timeval wait = {5, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) received += static_cast<size_t>(n);
  close(fd);
  EXPECT_LT(received, 50 * answer_bytes);
  EXPECT_GT(received, 0u);
}

// The foreground must poll for an /api answer to be given. Here it does not, so the server's
// thread gives up after answer_timeout_ms and answers 503 by itself.
TEST(WebSafety, UnansweredRequestGetsA503AndIsNotAnsweredLater) {
  HttpLimits limits;
  limits.answer_timeout_ms = 100;
  WebDaq t({}, limits);
  // A plain client on this thread, because t.get would poll while it waits and so answer the
  // request.
  httplib::Client c("127.0.0.1", t.port);
  auto r = c.Get("/api/status");  // nobody polls
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 503);
  // Polling starts again here, and a new request must get its own answer in spite of the one given
  // up.
  EXPECT_EQ(t.get("/api/status").status, 200);
}

TEST(WebSafety, StartRefusals) {
  TestDaq t;
  std::string error;
  // The refusal names the token, not the address: without a token, an address other than loopback
  // is turned down before any attempt to bind it.
  EXPECT_FALSE(open_web_view(t.d, "192.0.2.7:8053", "", error));
  EXPECT_EQ(error, "192.0.2.7 is not a loopback address: set DAQ_HTTP_TOKEN for it");
  EXPECT_FALSE(open_web_view(t.d, "0.0.0.0:8053", "", error));
  EXPECT_FALSE(open_web_view(t.d, "127.0.0.1:80x", "", error));
  EXPECT_EQ(error, "DAQ_HTTP is '127.0.0.1:80x'; it must be an address and a port, for example 127.0.0.1:8053");

  // A port already taken: one message, and the system goes on without the view.
  ASSERT_TRUE(open_web_view(t.d, "127.0.0.1:0", "", error)) << error;
  // Port 0 lets the system choose a free one; the number is read back so that the second system
  // can ask for the very same port.
  const int port = t.d.web.view->port();
  TestDaq other;
  EXPECT_FALSE(open_web_view(other.d, "127.0.0.1:" + std::to_string(port), "", error));
  EXPECT_EQ(error, "port " + std::to_string(port) + " of 127.0.0.1 is already in use");
  // A failed start leaves no half-open view behind: no object, and no address for the status to
  // show.
  EXPECT_FALSE(other.d.web.view);
  EXPECT_EQ(other.d.web.url, "");
}

TEST(WebSafety, StartFromTheEnvironmentSaysWhereOrWhyNot) {
  TestDaq t;
  char* text = nullptr;
  size_t size = 0;
  // Collects both start messages in memory, to be compared as one text.
  FILE* out = open_memstream(&text, &size);
  setenv("DAQ_HTTP", "127.0.0.1:0", 1);
  setenv("DAQ_HTTP_TOKEN", "abc", 1);
  start_web_view(t.d, out);
  EXPECT_EQ(getenv("DAQ_HTTP_TOKEN"), nullptr);  // not handed on to programs the shell starts
  setenv("DAQ_HTTP", "nowhere", 1);
  TestDaq other;
  start_web_view(other.d, out);
  unsetenv("DAQ_HTTP");
  // The text and size of open_memstream are sure to be up to date only after a flush or close, so
  // the stream is closed before they are read. The buffer then belongs to the caller, who frees
  // it.
  std::fclose(out);
  const std::string lines(text, size);
  std::free(text);
  EXPECT_EQ(lines, "Web view on " + t.d.web.url + " (read-only; a token is needed).\n"
                   "Web view not started: DAQ_HTTP is 'nowhere'; it must be an address and a port, "
                   "for example 127.0.0.1:8053.\n");
}

TEST(WebListenAddress, Forms) {
  const struct {
    const char* text;
    const char* numeric;
    int port;
    bool loopback, wildcard;
  } good[] = {
      {"8053", "127.0.0.1", 8053, true, false},
      {"127.0.0.1:8053", "127.0.0.1", 8053, true, false},
      {"127.9.9.9:1", "127.9.9.9", 1, true, false},
      {"[::1]:8053", "::1", 8053, true, false},
      {"localhost:0", nullptr, 0, true, false},
      {"0.0.0.0:8053", "0.0.0.0", 8053, false, true},
      {"192.0.2.7:8053", "192.0.2.7", 8053, false, false},
  };
  for (const auto& c : good) {
    ListenAddress a;
    std::string error;
    ASSERT_TRUE(parse_listen_address(c.text, a, error)) << c.text << ": " << error;
    if (c.numeric) {
      EXPECT_EQ(a.numeric, c.numeric) << c.text;
    }
    EXPECT_EQ(a.port, c.port) << c.text;
    EXPECT_EQ(a.loopback, c.loopback) << c.text;
    EXPECT_EQ(a.wildcard, c.wildcard) << c.text;
  }
  // 65536 is one above the highest port. An IPv6 address needs its brackets, since in ::1:8053
  // nothing tells the port from the address.
  for (const char* bad : {"", ":8053", "127.0.0.1", "127.0.0.1:", "127.0.0.1:65536", "127.0.0.1:-1", "::1:8053",
                          "[::1]8053", "[::1"}) {
    ListenAddress a;
    std::string error;
    EXPECT_FALSE(parse_listen_address(bad, a, error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
  ListenAddress six;
  std::string error;
  ASSERT_TRUE(parse_listen_address("[::1]:8053", six, error));
  EXPECT_EQ(web_url(six, 8053), "http://[::1]:8053/");
  EXPECT_TRUE(host_allowed(six, 8053, "[::1]:8053"));
  // The address is right, but a Host header writes IPv6 in brackets, so the bare form does not
  // match.
  EXPECT_FALSE(host_allowed(six, 8053, "::1"));
}

TEST(WebListenAddress, WildcardAnswersNumericHostsAndTheMachinesName) {
  ListenAddress a;
  std::string error;
  ASSERT_TRUE(parse_listen_address("0.0.0.0:8053", a, error));
  char name[256] = {};
  gethostname(name, sizeof name - 1);
  // The start-up line names the machine: a browser elsewhere cannot open 0.0.0.0.
  EXPECT_EQ(web_url(a, 8053), "http://" + std::string(name) + ":8053/");
  EXPECT_TRUE(host_allowed(a, 8053, "192.0.2.7:8053"));
  EXPECT_TRUE(host_allowed(a, 8053, std::string(name) + ":8053"));
  EXPECT_FALSE(host_allowed(a, 8053, "attacker.example:8053"));
  EXPECT_FALSE(host_allowed(a, 8053, ""));
}

TEST(WebJson, StringsAreEscapedAndAlwaysValidUtf8) {
  std::string out;
  // After the valid two-byte letter come two stray bytes and then ED A0 80, the UTF-8 form of a
  // surrogate, which valid UTF-8 does not allow.
  append_json_string(out, "a\"b\\c\n\x01 \xC3\xA9 \xFF\xE9 \xED\xA0\x80");
  EXPECT_EQ(out, "\"a\\\"b\\\\c\\u000a\\u0001 \xC3\xA9 \xEF\xBF\xBD\xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"");
  // substr counts bytes: eight one-byte characters and the first byte of the two-byte letter make
  // 9.
  EXPECT_EQ(nlohmann::json::parse(out).get<std::string>().substr(0, 9), "a\"b\\c\n\x01 \xC3");
}

}  // namespace
}  // namespace daq::test
