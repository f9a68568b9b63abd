// The built program's web view under attack, over loopback: a table of attacks (Range
// floods, idle, slow and partial connections beyond the limits, a thousand connections,
// long header sections, pipelining, resets, malformed request lines), each checked while it
// goes on: the program is alive, answers a normal request within 100 ms, holds no more
// descriptors than its limits allow and can still save, and its run of the demonstration
// laboratory loses no event. Also: the token is gone from the program's environment block.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"

namespace daq::test {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

const char kToken[] = "attack-test-token";
// The server's limit of connections, and what the program holds besides them (its standard
// streams, the listener, the event loop's own, the files it has open).
constexpr int kConnectionLimit = 64;
constexpr int kOwnDescriptors = 24;
// A normal request is answered within this. (A program built with the sanitizers runs several
// times slower, and takes as much longer to work through a thousand connections.)
// The clients asking for the whole CSV with 1,500 ranges at once: a sanitized program makes
// each answer several times slower, and eight of them at once would wait past the program's
// answer limit in its share of the foreground's time.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kNormalAnswerMs = 500;
constexpr int kRangeClients = 2;
#else
constexpr int kNormalAnswerMs = 100;
constexpr int kRangeClients = 8;
#endif

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The program on the demonstration laboratory with its web view on a free loopback port, its
// standard input and output pipes.
class Program {
 public:
  Program() {
    char dir[] = "/tmp/daq-attack-XXXXXX";
    dir_ = mkdtemp(dir);
    std::filesystem::create_directories(dir_ + "/data/dsk0000");
    std::filesystem::copy_file(std::string(DAQ_SHIPPED_DIR) + "/lab/demo-ipl.daq", dir_ + "/$ipl.daq");
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      dup2(out[1], 2);
      for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
      if (chdir(dir_.c_str()) != 0) _exit(126);
      setenv("HOME", dir_.c_str(), 1);
      setenv("DAQ_ROOT", dir_.c_str(), 1);
      setenv("DAQ_DISPLAY", "none", 1);
      setenv("DAQ_LAB", (std::string(DAQ_SHIPPED_DIR) + "/lab/demo.toml").c_str(), 1);
      setenv("DAQ_HTTP", "127.0.0.1:0", 1);
      setenv("DAQ_HTTP_TOKEN", kToken, 1);
      execl(DAQ_BINARY, DAQ_BINARY, nullptr);
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    in_ = in[1];
    out_ = out[0];
    const std::string line = wait_for("(read-only; a token is needed)");
    std::smatch m;
    if (std::regex_search(line, m, std::regex("http://127\\.0\\.0\\.1:([0-9]+)/"))) port = std::stoi(m[1]);
  }
  ~Program() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(in_);
    close(out_);
    std::filesystem::remove_all(dir_);
  }

  void type(const std::string& text) { ASSERT_EQ(write(in_, text.data(), text.size()), (ssize_t)text.size()); }
  // Reads the output until text appears after what was found before (30 s at most); the
  // output up to it.
  std::string wait_for(const std::string& text) {
    for (const auto end = Clock::now() + std::chrono::seconds(30); Clock::now() < end;) {
      const size_t at = output_.find(text, seen_);
      if (at != std::string::npos) {
        const std::string before = output_.substr(seen_, at + text.size() - seen_);
        seen_ = at + text.size();
        return before;
      }
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, 100) > 0) {
        char b[4096];
        const ssize_t n = read(out_, b, sizeof b);
        if (n <= 0) break;
        output_.append(b, static_cast<size_t>(n));
      }
    }
    ADD_FAILURE() << "no '" << text << "' in the output:\n" << output_.substr(seen_);
    return {};
  }
  bool alive() { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }
  int descriptors() const {
    int n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/" + std::to_string(pid_) + "/fd"))
      ++n;
    return n;
  }
  // The resident memory in megabytes.
  long resident_mb() const {
    std::istringstream s(read_text("/proc/" + std::to_string(pid_) + "/status"));
    for (std::string line; std::getline(s, line);)
      if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6)) / 1024;
    return -1;
  }
  std::string environment() const { return read_text("/proc/" + std::to_string(pid_) + "/environ"); }
  const std::string& dir() const { return dir_; }

  int port = 0;

 private:
  std::string dir_;
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  std::string output_;
  size_t seen_ = 0;
};

// The normal client's address, and the attackers': eight other loopback addresses, so that
// the attacks meet both the limit per address and the limit of all connections.
const char kClient[] = "127.0.0.1";
std::string attacker(int i) { return "127.0.0." + std::to_string(2 + i % 8); }

int connect_to(int port, const std::string& from = kClient) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in own{};
  own.sin_family = AF_INET;
  inet_pton(AF_INET, from.c_str(), &own.sin_addr);
  if (bind(fd, reinterpret_cast<sockaddr*>(&own), sizeof own) != 0) {
    close(fd);
    return -1;
  }
  // No step of a test waits for long, whatever the server does.
  timeval limit{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool send_all(int fd, const std::string& bytes) {
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string request(int port, const std::string& path, const std::string& more_headers = "", bool close = true) {
  return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
         "\r\nAuthorization: Bearer " + kToken + "\r\n" + more_headers + (close ? "Connection: close\r\n" : "") + "\r\n";
}

struct Answer {
  int status = 0;  // 0: none
  std::string headers, body;
};

// Reads one answer from fd (its Content-Length), within the time left until end; rest keeps
// what came after it.
Answer read_answer(int fd, std::string& rest, Clock::time_point end) {
  Answer a;
  std::string& in = rest;
  size_t head_end = std::string::npos, length = 0;
  for (;;) {
    if (head_end == std::string::npos && (head_end = in.find("\r\n\r\n")) != std::string::npos) {
      a.headers = in.substr(0, head_end + 2);
      std::smatch m;
      if (std::regex_search(a.headers, m, std::regex("^HTTP/1\\.1 ([0-9]{3}) "))) a.status = std::stoi(m[1]);
      if (std::regex_search(a.headers, m, std::regex("Content-Length: ([0-9]+)\r\n"))) length = std::stoul(m[1]);
      head_end += 4;
    }
    if (head_end != std::string::npos && in.size() >= head_end + length) {
      a.body = in.substr(head_end, length);
      in.erase(0, head_end + length);
      return a;
    }
    const int wait = static_cast<int>(std::chrono::duration_cast<milliseconds>(end - Clock::now()).count());
    pollfd p{fd, POLLIN, 0};
    char b[65536];
    ssize_t n;
    if (wait <= 0 || poll(&p, 1, wait) <= 0 || (n = recv(fd, b, sizeof b, 0)) <= 0) {
      a.status = head_end == std::string::npos ? 0 : a.status;
      if (head_end == std::string::npos) return Answer{};
      return a;
    }
    in.append(b, static_cast<size_t>(n));
  }
}

// One request on a connection of its own: the answer and how long it took.
Answer ask(int port, const std::string& path, milliseconds* took = nullptr, const std::string& more_headers = "",
           const std::string& from = kClient) {
  const auto begin = Clock::now();
  const int fd = connect_to(port, from);
  if (fd < 0) return {};
  Answer a;
  std::string rest;
  if (send_all(fd, request(port, path, more_headers))) a = read_answer(fd, rest, begin + std::chrono::seconds(10));
  close(fd);
  if (took) *took = std::chrono::duration_cast<milliseconds>(Clock::now() - begin);
  return a;
}

// Connections held by an attack, closed (by reset where asked) at its end.
struct Held {
  ~Held() { release(); }
  void release(bool reset = false) {
    for (int fd : fds) {
      if (reset) {
        linger l{1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
      }
      close(fd);
    }
    fds.clear();
  }
  std::vector<int> fds;
};

// Threads of an attack that go on until stopped (or until their own bound).
struct Running {
  ~Running() { stop(); }
  void stop() {
    done = true;
    for (std::thread& t : threads) t.join();
    threads.clear();
  }
  std::atomic<bool> done{false};
  std::vector<std::thread> threads;
};

class WebAttack : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    raise_open_file_limit();  // this side holds a thousand connections at once
    program_ = new Program;
    program_->type("define big 32767\na\n");
  }
  static void TearDownTestSuite() {
    delete program_;
    program_ = nullptr;
  }

  // What must hold while an attack goes on.
  void check_held(const std::string& attack) {
    Program& p = *program_;
    ASSERT_TRUE(p.alive()) << attack;
    for (int i = 0; i < 3; ++i) {
      milliseconds took{};
      const Answer a = ask(p.port, "/api/status", &took);
      EXPECT_EQ(a.status, 200) << attack;
      EXPECT_LT(took.count(), kNormalAnswerMs) << attack;
    }
    EXPECT_LE(p.descriptors(), kConnectionLimit + kOwnDescriptors) << attack;
    p.type("save det0\n");
    p.wait_for("Saving det0 as file");
    const std::string saved = p.wait_for("DAQ>");
    EXPECT_EQ(saved.find("ERROR"), std::string::npos) << attack << ": " << saved;
    const Answer last = ask(p.port, "/api/status");
    ASSERT_EQ(last.status, 200) << attack;
    const nlohmann::json status = nlohmann::json::parse(last.body);
    EXPECT_EQ(status.value("running", false), true) << attack;
    EXPECT_EQ(status.value("events_lost", -1), 0) << attack;
  }

  static Program* program_;
};
Program* WebAttack::program_ = nullptr;

TEST_F(WebAttack, TheTokenIsGoneFromTheProgramsEnvironment) {
  const std::string environment = program_->environment();
  EXPECT_NE(environment.find("DAQ_HTTP=127.0.0.1:0"), std::string::npos);
  EXPECT_EQ(environment.find(kToken), std::string::npos);
}

// Each answer on a kept-alive connection goes out whole at once: none waits for the client's
// delayed acknowledgement of the one before (about 40 ms each).
TEST_F(WebAttack, AnswersOnAKeptAliveConnectionComeAtOnce) {
  const int port = program_->port;
  const int fd = connect_to(port);
  ASSERT_GE(fd, 0);
  std::vector<long> took_us;
  std::string rest;
  for (int i = 0; i < 21; ++i) {
    const auto begin = Clock::now();
    ASSERT_TRUE(send_all(fd, request(port, i % 2 ? "/api/status" : "/api/arrays/det0", "", false)));
    ASSERT_EQ(read_answer(fd, rest, begin + std::chrono::seconds(10)).status, 200) << i;
    took_us.push_back(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - begin).count());
  }
  close(fd);
  std::sort(took_us.begin(), took_us.end());
  EXPECT_LT(took_us[took_us.size() / 2], 20000);
}

TEST_F(WebAttack, TheViewHoldsUnderEachAttack) {
  const int port = program_->port;
  ASSERT_GT(port, 0);
  const Answer list = ask(port, "/api/arrays");
  const nlohmann::json arrays = nlohmann::json::parse(list.body).at("arrays");
  int big_id = -1;
  for (const auto& a : arrays)
    if (a.at("name") == "big") big_id = a.at("id");
  ASSERT_GE(big_id, 0) << list.body;
  const std::string big_csv = "/api/arrays/id/" + std::to_string(big_id) + "?format=csv";
  const size_t csv_bytes = ask(port, big_csv).body.size();
  const long memory_before = program_->resident_mb();

  std::string many_ranges = "Range: bytes=0-0";
  for (int i = 1; i < 1500; ++i) many_ranges += "," + std::to_string(2 * i) + "-" + std::to_string(2 * i);
  many_ranges += "\r\n";

  const struct {
    const char* name;
    std::function<void(Held&, Running&)> attack;  // starts it; check_held runs while it goes on
  } attacks[] = {
      {"1,500 ranges, eight at once",
       [&](Held&, Running& r) {
         for (int i = 0; i < kRangeClients; ++i)
           r.threads.emplace_back([&, port, i] {
             for (int n = 0; n < 5 && !r.done; ++n) {
               const Answer a = ask(port, big_csv, nullptr, many_ranges, attacker(i));
               EXPECT_EQ(a.status, 200);  // the whole answer, never one part per range
               EXPECT_EQ(a.body.size(), csv_bytes);
               EXPECT_EQ(a.headers.find("multipart"), std::string::npos);
             }
           });
       }},
      {"1,000 idle connections",
       [&](Held& h, Running&) {
         for (int i = 0; i < 1000; ++i)
           if (const int fd = connect_to(port, attacker(i)); fd >= 0) h.fds.push_back(fd);
         EXPECT_EQ(h.fds.size(), 1000u);
       }},
      {"1,000 idle connections from the client's own address",
       [&](Held& h, Running&) {
         for (int i = 0; i < 1000; ++i)
           if (const int fd = connect_to(port); fd >= 0) h.fds.push_back(fd);
       }},
      {"1,000 connections with half a request",
       [&](Held& h, Running&) {
         for (int i = 0; i < 1000; ++i)
           if (const int fd = connect_to(port, attacker(i)); fd >= 0) {
             send_all(fd, "GET /api/status HTTP/1.1\r\nHost: 127.0.0.1\r\n");
             h.fds.push_back(fd);
           }
       }},
      {"80 connections sending a header byte at a time",
       [&](Held& h, Running& r) {
         for (int i = 0; i < 80; ++i)
           if (const int fd = connect_to(port, attacker(i)); fd >= 0) h.fds.push_back(fd);
         static std::atomic<int> bytes_sent;
         bytes_sent = 0;
         r.threads.emplace_back([&h, &r, port] {
           const std::string slow = request(port, "/api/status", std::string(2000, 'x') + ": y\r\n");
           for (size_t at = 0; at < slow.size() && !r.done; ++at) {
             for (int fd : h.fds) send(fd, &slow[at], 1, MSG_NOSIGNAL | MSG_DONTWAIT);
             ++bytes_sent;
             std::this_thread::sleep_for(milliseconds(20));
           }
         });
         // The checks begin once every connection is well into its request.
         for (int i = 0; i < 500 && bytes_sent < 10; ++i) std::this_thread::sleep_for(milliseconds(10));
       }},
      {"eight header sections of 2,000,000 lines",
       [&](Held&, Running& r) {
         for (int i = 0; i < 8; ++i)
           r.threads.emplace_back([port, i] {
             const int fd = connect_to(port, attacker(i));
             if (fd < 0) return;
             send_all(fd, "GET /api/status HTTP/1.1\r\nHost: 127.0.0.1\r\n");
             std::string lines;
             for (int n = 0; n < 20000; ++n) lines += "a: b\r\n";
             int sent = 0;
             while (sent < 100 && send_all(fd, lines)) ++sent;  // 2,000,000 lines, or until closed
             EXPECT_LT(sent, 100);  // the server stopped reading long before
             close(fd);
           });
       }},
      {"a header line too long, an address too long, a bad request line",
       [&](Held&, Running&) {
         EXPECT_EQ(ask(port, "/api/status", nullptr, "X-Filler: " + std::string(20000, 'y') + "\r\n").status, 431);
         EXPECT_EQ(ask(port, "/api/arrays/det0?start=" + std::string(20000, '1')).status, 414);
         for (const char* bad : {"HELLO\r\n\r\n", "GET /api/status HTTP/9\r\n\r\n", "GET\r\n\r\n"}) {
           const auto begin = Clock::now();
           const int fd = connect_to(port);
           send_all(fd, bad);
           std::string rest;
           EXPECT_EQ(read_answer(fd, rest, begin + std::chrono::seconds(5)).status, 400) << bad;
           EXPECT_LT(Clock::now() - begin, milliseconds(kNormalAnswerMs)) << bad;  // refused at once
           close(fd);
         }
       }},
      {"pipelined requests",
       [&](Held&, Running&) {
         const int fd = connect_to(port);
         std::string all = request(port, "/api/status", "", false) + request(port, "/api/arrays", "", false);
         for (int i = 0; i < 40; ++i) all += request(port, "/api/arrays/det" + std::to_string(i % 2), "", i == 39);
         ASSERT_TRUE(send_all(fd, all));  // in one packet
         std::string rest;
         const auto end = Clock::now() + std::chrono::seconds(10);
         const Answer first = read_answer(fd, rest, end), second = read_answer(fd, rest, end);
         EXPECT_NE(first.body.find("\"running\""), std::string::npos);
         EXPECT_EQ(second.body.rfind("{\"arrays\"", 0), 0u);
         for (int i = 0; i < 40; ++i) {
           const Answer a = read_answer(fd, rest, end);
           ASSERT_EQ(a.status, 200) << i;
           EXPECT_NE(a.body.find("\"name\":\"det" + std::to_string(i % 2) + "\""), std::string::npos) << i;
         }
         close(fd);
       }},
      {"connections reset before and during their answers",
       [&](Held& h, Running&) {
         for (int i = 0; i < 200; ++i)
           if (const int fd = connect_to(port, i % 3 ? attacker(i) : kClient); fd >= 0) {
             send_all(fd, request(port, i % 2 ? big_csv : "/api/status", "", false));
             h.fds.push_back(fd);
             if (h.fds.size() == 50) h.release(true);
           }
         h.release(true);
       }},
  };
  for (const auto& a : attacks) {
    SCOPED_TRACE(a.name);
    {
      Held held;
      Running running;
      a.attack(held, running);
      check_held(a.name);
      running.stop();
    }
    EXPECT_LT(program_->resident_mb(), memory_before + 100) << a.name;
  }
  // After them all, nothing is left held.
  check_held("after the attacks");
}

}  // namespace
}  // namespace daq::test
