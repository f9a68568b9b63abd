// The web view's HTTP side on cpp-httplib, built as a module of its own (see
// web/http_server.h): the library and the TLS and compression libraries it brings are
// loaded only by a program that opens the web view.
#include "web/http_server.h"

#include <httplib.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "web/page_files.h"
#include "web/web_api.h"

namespace daq {

namespace {

const char kPageSecurity[] =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; connect-src 'self'; "
    "frame-ancestors 'none'; base-uri 'none'; form-action 'none'";

void send(httplib::Response& res, WebAnswer&& answer) {
  res.status = answer.status;
  res.body = std::move(answer.body);
  res.set_header("Content-Type", answer.content_type);
}

// "Bearer TOKEN" from the Authorization header, or the token query parameter; empty if none.
std::string token_of(const httplib::Request& req) {
  const std::string header = req.get_header_value("Authorization");
  if (header.size() > 7 && strncasecmp(header.c_str(), "Bearer ", 7) == 0) return header.substr(7);
  return req.get_param_value("token");
}

// The token as a query, for the page's own links to its scripts and style sheets.
std::string token_query(const std::string& token) {
  if (token.empty()) return {};
  static const char kHex[] = "0123456789ABCDEF";
  std::string q = "?token=";
  for (unsigned char c : token) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      q += static_cast<char>(c);
    } else {
      q += '%';
      q += kHex[c >> 4];
      q += kHex[c & 15];
    }
  }
  return q;
}

// The library's own refusals, in words.
const char* refusal_text(int status) {
  switch (status) {
    case 400: return "bad request";
    case 404: return "no such page";
    case 413: return "the request is too large";
    case 414: return "the request's address is too long";
    default: return "refused";
  }
}

const PageFile* find_page_file(const std::string& path) {
  const std::string wanted = path == "/" ? "/index.html" : path;
  for (const PageFile& f : page_files())
    if (wanted == f.path) return &f;
  return nullptr;
}

// Why a socket of the address's kind cannot be bound to its port, for the start message.
std::string bind_failure(const ListenAddress& a, int port) {
  addrinfo hints = {};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICHOST;
  addrinfo* found = nullptr;
  if (getaddrinfo(a.numeric.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found)
    return a.numeric + " cannot be used";
  int error = 0;
  const int fd = socket(found->ai_family, SOCK_STREAM, 0);
  if (fd < 0) {
    error = errno;
  } else {
    const int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (bind(fd, found->ai_addr, found->ai_addrlen) != 0) error = errno;
    close(fd);
  }
  freeaddrinfo(found);
  const std::string where = web_url(a, port);
  if (error == EADDRINUSE) return "port " + std::to_string(port) + " of " + a.numeric + " is already in use";
  if (error == EADDRNOTAVAIL) return a.numeric + " is not an address of this machine";
  if (error == EACCES) return "port " + std::to_string(port) + " needs privileges";
  return where + " cannot be opened: " + std::strerror(error ? error : EINVAL);
}

}  // namespace

class LibraryServer : public HttpService {
 public:
  LibraryServer(RequestQueue& queue, ListenAddress address, std::string token, HttpLimits limits)
      : queue_(queue), address_(std::move(address)), token_(std::move(token)), limits_(limits) {}
  ~LibraryServer() override { stop(); }
  bool start(std::string& error) override;
  void stop() override;
  int port() const override { return port_; }

 private:
  void install_routes();

  RequestQueue& queue_;
  ListenAddress address_;
  std::string token_;
  HttpLimits limits_;
  std::unique_ptr<httplib::Server> server_;
  std::thread listener_;
  std::atomic<bool> listener_ended_{false};  // its listen returned
  int port_ = 0;
};

void LibraryServer::install_routes() {
  httplib::Server& s = *server_;
  // Every request: its Host must name this server (no DNS rebinding), and it must carry the
  // token when there is one.
  s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    if (!host_allowed(address_, port_, req.get_header_value("Host"))) {
      send(res, error_answer(403, "this server answers only to its own address"));
      return httplib::Server::HandlerResponse::Handled;
    }
    if (!token_.empty() && !same_secret(token_of(req), token_)) {
      res.set_header("WWW-Authenticate", "Bearer");
      send(res, error_answer(401, "a valid token is needed (DAQ_HTTP_TOKEN)"));
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  // Questions about the system: answered by the foreground at its next poll.
  s.Get(R"(/api/.*)", [this](const httplib::Request& req, httplib::Response& res) {
    WebRequest request{req.path, {req.params.begin(), req.params.end()}};
    WebAnswer answer;
    if (!queue_.ask(std::move(request), answer, std::chrono::milliseconds(limits_.answer_timeout_ms)))
      answer = error_answer(503, "the system did not answer in time");
    send(res, std::move(answer));
  });

  // The page: fixed files, served by the library's thread.
  s.Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
    const PageFile* f = find_page_file(req.path);
    if (!f) {
      send(res, error_answer(404, "no such page"));
      return;
    }
    res.set_header("Content-Security-Policy", kPageSecurity);
    std::string body(f->bytes);
    if (std::strcmp(f->path, "/index.html") == 0) {
      const std::string query = token_query(token_);
      for (size_t at; (at = body.find("{{token}}")) != std::string::npos;) body.replace(at, 9, query);
    }
    res.set_content(body, f->content_type);
  });

  // Read-only: nothing is posted, put or deleted.
  const auto refuse = [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Allow", "GET, HEAD");
    send(res, error_answer(405, "the web view is read-only"));
  };
  s.Post(R"(.*)", refuse);
  s.Put(R"(.*)", refuse);
  s.Patch(R"(.*)", refuse);
  s.Delete(R"(.*)", refuse);
  s.Options(R"(.*)", refuse);

  // The library's own refusals (a request too large, a bad request line) as JSON too.
  s.set_error_handler(httplib::Server::HandlerWithResponse(
      [](const httplib::Request&, httplib::Response& res) {
        if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        send(res, error_answer(res.status, refusal_text(res.status)));
        return httplib::Server::HandlerResponse::Handled;
      }));
}

bool LibraryServer::start(std::string& error) {
  server_ = std::make_unique<httplib::Server>();
  httplib::Server& s = *server_;
  const int threads = limits_.threads;
  s.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
  s.set_read_timeout(limits_.read_timeout_s);
  s.set_write_timeout(limits_.write_timeout_s);
  s.set_keep_alive_timeout(limits_.keep_alive_s);
  s.set_keep_alive_max_count(static_cast<size_t>(limits_.keep_alive_requests));
  s.set_payload_max_length(limits_.max_body);
  // SO_REUSEADDR only: a second program on the same port must fail, not share it.
  s.set_socket_options([](socket_t fd) {
    const int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  s.set_default_headers({{"Cache-Control", "no-store"},
                         {"X-Content-Type-Options", "nosniff"},
                         {"Referrer-Policy", "no-referrer"}});
  install_routes();

  if (address_.port == 0) {
    port_ = s.bind_to_any_port(address_.numeric);
    if (port_ <= 0) {
      error = address_.numeric + " cannot be opened";
      server_.reset();
      return false;
    }
  } else if (s.bind_to_port(address_.numeric, address_.port)) {
    port_ = address_.port;
  } else {
    error = bind_failure(address_, address_.port);
    server_.reset();
    return false;
  }
  listener_ended_ = false;
  listener_ = std::thread([this, &s] {
    s.listen_after_bind();
    listener_ended_ = true;
  });
  // The library's stop() only ends a listener that has begun: wait until it has, or until it
  // ended without beginning.
  while (!s.is_running() && !listener_ended_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (!s.is_running()) {
    listener_.join();
    server_.reset();
    error = "its listener ended at once";
    return false;
  }
  return true;
}

void LibraryServer::stop() {
  if (!server_) return;
  server_->stop();
  if (listener_.joinable()) listener_.join();
  server_.reset();
}

}  // namespace daq

// The module's one entry point.
extern "C" __attribute__((visibility("default"))) daq::HttpService* daq_http_service(daq::RequestQueue* queue,
                                                                                   const daq::ListenAddress* address,
                                                                                   const std::string* token,
                                                                                   const daq::HttpLimits* limits) {
  return new daq::LibraryServer(*queue, *address, *token, *limits);
}
