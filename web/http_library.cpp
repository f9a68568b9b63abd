// The web view's HTTP side on Boost.Asio, with Boost.Beast's parser reading the requests,
// built as a module of its own (see web/http_server.h).
//
// One thread runs every connection as an event loop. A connection is in one of four
// states: reading its request, waiting for the foreground's answer, writing its answer, or
// draining what its client still sends before the close. Each state but the wait for the
// foreground has one deadline for the whole of it (not a time per byte), so a client that
// sends or reads slowly loses its connection instead of holding it. Beyond the limits of
// connections, a new one closes one that waits on its client, of the address that holds the
// most (see make_room); when none can be closed, the new one is refused with a 503.
#include "web/http_server.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/basic_parser.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <algorithm>
#include <list>
#include <optional>
#include <thread>

#include "web/page_files.h"
#include "web/web_api.h"

namespace daq {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using boost::system::error_code;

const char kPageSecurity[] =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; connect-src 'self'; "
    "frame-ancestors 'none'; base-uri 'none'; form-action 'none'";

// The bytes kept for one connection's requests: a header section at its limit, a body at its
// limit, and what a pipelining client sent after them.
constexpr size_t kReadBuffer = 64 * 1024;
// What is read and dropped of a client's further bytes before a refused connection is closed
// (closing with unread bytes resets the connection, and the client may lose the answer).
constexpr size_t kDrainBytes = 64 * 1024;
constexpr auto kDrainTime = std::chrono::milliseconds(1000);
// How long the listener waits when the program has no descriptor left for a new connection.
constexpr auto kAcceptPause = std::chrono::milliseconds(50);

// The parts of a request that its answer depends on, read by Beast's parser. Header lines are
// counted as they come, so that a flood of short lines is refused before it is stored; none
// but the few below is kept.
class RequestParser : public http::basic_parser<true> {
 public:
  explicit RequestParser(const HttpLimits& limits) : max_lines_(limits.max_header_lines) {
    header_limit(static_cast<std::uint32_t>(limits.max_header_bytes));
    body_limit(limits.max_body);
  }

  http::verb method = http::verb::unknown;
  std::string target;
  std::string host;
  std::string authorization;
  int hosts = 0;
  bool request_line_read = false;
  bool too_many_lines = false;

 private:
  void on_request_impl(http::verb m, beast::string_view, beast::string_view t, int, error_code&) override {
    method = m;
    target.assign(t.data(), t.size());
    request_line_read = true;
  }
  void on_response_impl(int, beast::string_view, int, error_code& ec) override { ec = http::error::bad_version; }
  void on_field_impl(http::field name, beast::string_view, beast::string_view value, error_code& ec) override {
    if (++lines_ > max_lines_) {
      too_many_lines = true;
      ec = http::error::header_limit;
      return;
    }
    if (name == http::field::host) {
      ++hosts;
      host.assign(value.data(), value.size());
    } else if (name == http::field::authorization) {
      authorization.assign(value.data(), value.size());
    }
  }
  void on_header_impl(error_code&) override {}
  void on_body_init_impl(const boost::optional<std::uint64_t>&, error_code&) override {}
  std::size_t on_body_impl(beast::string_view body, error_code&) override { return body.size(); }
  void on_chunk_header_impl(std::uint64_t, beast::string_view, error_code&) override {}
  std::size_t on_chunk_body_impl(std::uint64_t, beast::string_view body, error_code&) override {
    return body.size();
  }
  void on_finish_impl(error_code&) override {}

  int lines_ = 0;
  int max_lines_;
};

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// %XX sequences decoded (a % not followed by two hex digits stays as it is); in a query
// also + as a space.
std::string decode(std::string_view text, bool query) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    int hi, lo;
    if (c == '%' && i + 2 < text.size() && (hi = hex_digit(text[i + 1])) >= 0 && (lo = hex_digit(text[i + 2])) >= 0) {
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else if (c == '+' && query) {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

// The request target in origin form ("/path?query") as a decoded path and parameters; false
// for any other form.
bool split_target(const std::string& target, WebRequest& out) {
  if (target.empty() || target[0] != '/') return false;
  const size_t q = target.find('?');
  out.path = decode(std::string_view(target).substr(0, q), false);
  out.params.clear();
  if (q == std::string::npos) return true;
  std::string_view rest = std::string_view(target).substr(q + 1);
  while (!rest.empty()) {
    const size_t amp = rest.find('&');
    const std::string_view part = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    if (part.empty()) continue;
    const size_t eq = part.find('=');
    out.params.emplace_back(decode(part.substr(0, eq), true),
                            eq == std::string_view::npos ? std::string() : decode(part.substr(eq + 1), true));
  }
  return true;
}

// "Bearer TOKEN" from the Authorization header, or the token query parameter; empty if none.
std::string token_of(const RequestParser& p, const WebRequest& r) {
  const std::string& header = p.authorization;
  if (header.size() > 7 && strncasecmp(header.c_str(), "Bearer ", 7) == 0) return header.substr(7);
  const std::string* q = r.param("token");
  return q ? *q : std::string();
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

const PageFile* find_page_file(const std::string& path) {
  const std::string wanted = path == "/" ? "/index.html" : path;
  for (const PageFile& f : page_files())
    if (wanted == f.path) return &f;
  return nullptr;
}

const char* reason_of(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 431: return "Request Header Fields Too Large";
    case 503: return "Service Unavailable";
    default: return status < 400 ? "OK" : status < 500 ? "Bad Request" : "Internal Server Error";
  }
}

// Why the address cannot be bound to its port, for the start message.
std::string bind_failure(const ListenAddress& a, int port, const error_code& ec) {
  const int error = ec.category() == boost::system::system_category() ? ec.value() : 0;
  if (error == EADDRINUSE) return "port " + std::to_string(port) + " of " + a.numeric + " is already in use";
  if (error == EADDRNOTAVAIL) return a.numeric + " is not an address of this machine";
  if (error == EACCES) return "port " + std::to_string(port) + " needs privileges";
  return web_url(a, port) + " cannot be opened: " + ec.message();
}

class AsioServer;

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  enum class State { reading, waiting, writing, draining, closed };

  Connection(AsioServer& server, tcp::socket socket, asio::ip::address peer);
  ~Connection();
  void start() { read_request(); }
  // Closes the socket at once; its operations end as cancelled.
  void close();

  State state() const { return state_; }
  // Whether it waits on its client (and may make room for a new connection).
  bool waits_on_client() const { return state_ == State::reading || state_ == State::writing || state_ == State::draining; }
  Clock::time_point since() const { return since_; }
  const asio::ip::address& peer() const { return peer_; }

  std::list<Connection*>::iterator place;  // in the server's list

 private:
  void enter(State s);
  void arm(std::chrono::milliseconds limit);
  void on_deadline();
  void read_request();
  void on_read(const error_code& ec);
  void serve();
  void watch_client();
  void answered(WebAnswer answer);
  void respond(WebAnswer answer, bool keep_alive, std::string extra_headers = {});
  void on_written(const error_code& ec);
  void drain();

  AsioServer& server_;
  tcp::socket socket_;
  asio::ip::address peer_;
  asio::steady_timer deadline_;
  unsigned deadline_round_ = 0;
  bool timed_out_ = false;
  State state_ = State::reading;
  Clock::time_point since_ = Clock::now();
  beast::flat_buffer buffer_{kReadBuffer};
  std::optional<RequestParser> parser_;
  bool head_only_ = false;
  bool keep_alive_ = false;
  int served_ = 0;
  Ticket ticket_;
  std::string head_, body_;
  std::vector<char> drained_;
  size_t drained_bytes_ = 0;
};

class AsioServer : public HttpService {
 public:
  AsioServer(RequestQueue& queue, ListenAddress address, std::string token, HttpLimits limits)
      : queue_(queue), address_(std::move(address)), token_(std::move(token)), limits_(limits) {}
  ~AsioServer() override { stop(); }
  bool start(std::string& error) override;
  void stop() override;
  int port() const override { return port_; }

  // For the connections, on the server's thread.
  asio::io_context& io() { return io_; }
  RequestQueue& queue() { return queue_; }
  const ListenAddress& address() const { return address_; }
  const std::string& token() const { return token_; }
  const HttpLimits& limits() const { return limits_; }
  bool stopping() const { return stopping_; }
  void add(Connection* c) { c->place = connections_.insert(connections_.end(), c); }
  void remove(Connection* c) { connections_.erase(c->place); }

 private:
  void accept();
  void on_accept(const error_code& ec, tcp::socket socket);
  bool make_room(const asio::ip::address& peer);
  static void refuse(tcp::socket& socket);

  RequestQueue& queue_;
  ListenAddress address_;
  std::string token_;
  HttpLimits limits_;
  asio::io_context io_;
  tcp::acceptor acceptor_{io_};
  asio::steady_timer accept_pause_{io_};
  std::list<Connection*> connections_;  // open ones, oldest first
  std::vector<std::pair<asio::ip::address, int>> held_;  // make_room's count, kept for its memory
  std::thread thread_;
  bool stopping_ = false;
  bool running_ = false;
  int port_ = 0;
};

Connection::Connection(AsioServer& server, tcp::socket socket, asio::ip::address peer)
    : server_(server), socket_(std::move(socket)), peer_(std::move(peer)), deadline_(server.io()) {
  server_.add(this);
}

Connection::~Connection() {
  if (state_ != State::closed) server_.remove(this);
}

void Connection::close() {
  if (state_ == State::closed) return;
  state_ = State::closed;
  server_.remove(this);
  if (ticket_) server_.queue().withdraw(ticket_);
  ticket_.reset();
  error_code ignored;
  socket_.close(ignored);
  deadline_.cancel();
}

void Connection::enter(State s) {
  state_ = s;
  since_ = Clock::now();
}

// One deadline for the state just entered; a later arm replaces it.
void Connection::arm(std::chrono::milliseconds limit) {
  const unsigned round = ++deadline_round_;
  timed_out_ = false;
  deadline_.expires_after(limit);
  deadline_.async_wait([self = shared_from_this(), round](const error_code& ec) {
    if (!ec && round == self->deadline_round_ && self->state_ != State::closed) self->on_deadline();
  });
}

void Connection::on_deadline() {
  timed_out_ = true;
  if (state_ == State::waiting) {
    // The foreground did not answer in time.
    server_.queue().withdraw(ticket_);
    ticket_.reset();
    respond(error_answer(503, "the system did not answer in time"), false);
    return;
  }
  // The socket's operation ends as cancelled and its handler sees timed_out_.
  error_code ignored;
  socket_.cancel(ignored);
}

void Connection::read_request() {
  enter(State::reading);
  parser_.emplace(server_.limits());
  arm(std::chrono::milliseconds(server_.limits().request_timeout_ms));
  http::async_read(socket_, buffer_, *parser_,
                   [self = shared_from_this()](const error_code& ec, size_t) { self->on_read(ec); });
}

void Connection::on_read(const error_code& ec) {
  if (state_ == State::closed || server_.stopping()) return;
  if (!ec) {
    serve();
    return;
  }
  const RequestParser& p = *parser_;
  if (timed_out_) {
    // An idle connection is closed; one that began a request is told why.
    if (!p.got_some() && buffer_.size() == 0) {
      close();
    } else {
      respond(error_answer(408, "the request did not arrive in time"), false);
    }
    return;
  }
  if (ec == http::error::header_limit || ec == http::error::buffer_overflow) {
    if (!p.request_line_read && !p.too_many_lines)
      respond(error_answer(414, "the request's address is too long"), false);
    else
      respond(error_answer(431, "the request's header is too large"), false);
  } else if (ec == http::error::body_limit) {
    respond(error_answer(413, "the request is too large"), false);
  } else if (ec.category() == http::make_error_code(http::error::bad_method).category() &&
             ec != http::error::end_of_stream && ec != http::error::partial_message) {
    respond(error_answer(400, "bad request"), false);
  } else {
    close();  // the client went away (or reset the connection)
  }
}

void Connection::serve() {
  const RequestParser& p = *parser_;
  ++served_;
  const bool keep = p.keep_alive() && served_ < server_.limits().keep_alive_requests;
  head_only_ = p.method == http::verb::head;
  WebRequest request;
  if (p.hosts != 1 || !split_target(p.target, request)) {
    respond(error_answer(400, "bad request"), false);
    return;
  }
  // Every request: its Host must name this server (no DNS rebinding), and it must carry the
  // token when there is one.
  if (!host_allowed(server_.address(), server_.port(), p.host)) {
    respond(error_answer(403, "this server answers only to its own address"), keep);
    return;
  }
  const std::string& token = server_.token();
  if (!token.empty() && !same_secret(token_of(p, request), token)) {
    respond(error_answer(401, "a valid token is needed (DAQ_HTTP_TOKEN)"), keep, "WWW-Authenticate: Bearer\r\n");
    return;
  }
  // Read-only: nothing is posted, put or deleted. A Range is not answered in parts: the
  // whole answer is sent.
  if (p.method != http::verb::get && p.method != http::verb::head) {
    respond(error_answer(405, "the web view is read-only"), keep, "Allow: GET, HEAD\r\n");
    return;
  }
  if (request.path.compare(0, 5, "/api/") == 0) {
    request.client = peer_.to_string();
    // Questions about the system: answered by the foreground at its next poll.
    keep_alive_ = keep;
    enter(State::waiting);
    std::weak_ptr<Connection> weak = weak_from_this();
    asio::io_context& io = server_.io();
    ticket_ = server_.queue().submit(std::move(request), [weak, &io](WebAnswer answer) {
      asio::post(io, [weak, answer = std::move(answer)]() mutable {
        if (auto self = weak.lock()) self->answered(std::move(answer));
      });
    });
    if (!ticket_) {
      respond(error_answer(503, "the web view is closing"), false);
      return;
    }
    arm(std::chrono::milliseconds(server_.limits().answer_timeout_ms));
    watch_client();
    return;
  }
  // The page: fixed files, served from here.
  const PageFile* f = find_page_file(request.path);
  if (!f) {
    respond(error_answer(404, "no such page"), keep);
    return;
  }
  WebAnswer answer;
  answer.content_type = f->content_type;
  answer.body = f->bytes;
  if (std::strcmp(f->path, "/index.html") == 0) {
    const std::string query = token_query(token);
    for (size_t at; (at = answer.body.find("{{token}}")) != std::string::npos;) answer.body.replace(at, 9, query);
  }
  respond(std::move(answer), keep, std::string("Content-Security-Policy: ") + kPageSecurity + "\r\n");
}

// While the foreground's answer is awaited: a client that resets its connection frees its
// place at once. (A client that only ends its sending may still read; one that sent its next
// request already is answered in turn.)
void Connection::watch_client() {
  socket_.async_wait(tcp::socket::wait_read, [self = shared_from_this()](const error_code& ec) {
    if (ec || self->state_ != State::waiting || self->server_.stopping()) return;
    char byte;
    const ssize_t n = ::recv(self->socket_.native_handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n >= 0) return;
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
      self->watch_client();
    else
      self->close();
  });
}

void Connection::answered(WebAnswer answer) {
  if (state_ != State::waiting || server_.stopping()) return;
  ticket_.reset();
  respond(std::move(answer), keep_alive_);
}

void Connection::respond(WebAnswer answer, bool keep_alive, std::string extra_headers) {
  keep_alive_ = keep_alive;
  body_ = std::move(answer.body);
  head_ = "HTTP/1.1 " + std::to_string(answer.status) + " " + reason_of(answer.status) + "\r\n";
  head_ += "Content-Type: " + answer.content_type + "\r\n";
  head_ += "Content-Length: " + std::to_string(body_.size()) + "\r\n";
  head_ += "Cache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\nReferrer-Policy: no-referrer\r\n";
  head_ += extra_headers;
  head_ += keep_alive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
  if (head_only_) body_.clear();
  enter(State::writing);
  arm(std::chrono::milliseconds(server_.limits().write_timeout_ms));
  const std::array<asio::const_buffer, 2> parts{asio::buffer(head_), asio::buffer(body_)};
  asio::async_write(socket_, parts, [self = shared_from_this()](const error_code& ec, size_t) { self->on_written(ec); });
}

void Connection::on_written(const error_code& ec) {
  if (state_ == State::closed || server_.stopping()) return;
  head_.clear();
  body_.clear();
  body_.shrink_to_fit();
  if (ec || timed_out_) {
    close();
  } else if (keep_alive_) {
    read_request();  // a pipelined request may already wait in the buffer
  } else {
    drain();
  }
}

// After the last answer: no more is sent, and what the client still sends is read and
// dropped for a short while, so that the close does not reset the connection before the
// client has read the answer.
void Connection::drain() {
  if (state_ != State::draining) {
    enter(State::draining);
    error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_send, ignored);
    drained_.resize(4096);
    arm(std::chrono::duration_cast<std::chrono::milliseconds>(kDrainTime));
  }
  socket_.async_read_some(asio::buffer(drained_), [self = shared_from_this()](const error_code& ec, size_t n) {
    if (self->state_ == State::closed || self->server_.stopping()) return;
    self->drained_bytes_ += n;
    if (ec || self->timed_out_ || self->drained_bytes_ > kDrainBytes) {
      self->close();
      return;
    }
    self->drain();
  });
}

bool AsioServer::start(std::string& error) {
  error_code ec;
  const asio::ip::address ip = asio::ip::make_address(address_.numeric, ec);
  if (ec) {
    error = address_.numeric + " cannot be used";
    return false;
  }
  const tcp::endpoint where(ip, static_cast<unsigned short>(address_.port));
  acceptor_.open(where.protocol(), ec);
  // SO_REUSEADDR only: a second program on the same port must fail, not share it.
  if (!ec) acceptor_.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) acceptor_.bind(where, ec);
  // A long backlog: under a flood of connections a normal client's is accepted in its turn
  // instead of being dropped and tried again a second later.
  if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    error = bind_failure(address_, address_.port, ec);
    acceptor_.close();
    return false;
  }
  port_ = acceptor_.local_endpoint(ec).port();
  accept();
  running_ = true;
  thread_ = std::thread([this] {
    for (;;) {
      try {
        io_.run();
        return;
      } catch (const std::exception&) {
        // A handler's failure (memory) ends that one request, never the server.
      }
    }
  });
  return true;
}

void AsioServer::stop() {
  if (!running_) return;
  running_ = false;
  asio::post(io_, [this] {
    stopping_ = true;
    error_code ignored;
    acceptor_.close(ignored);
    accept_pause_.cancel();
    while (!connections_.empty()) connections_.front()->close();
    io_.stop();
  });
  thread_.join();
  // The cancelled operations' handlers end here, releasing their connections.
  io_.restart();
  io_.poll();
}

void AsioServer::accept() {
  acceptor_.async_accept([this](const error_code& ec, tcp::socket socket) { on_accept(ec, std::move(socket)); });
}

void AsioServer::on_accept(const error_code& ec, tcp::socket socket) {
  if (stopping_ || ec == asio::error::operation_aborted) return;
  if (ec) {
    // No descriptor left (or no memory): the listener pauses, the program's files go first.
    if (ec == asio::error::no_descriptors || ec == asio::error::no_buffer_space || ec == asio::error::no_memory ||
        ec.value() == ENFILE) {
      accept_pause_.expires_after(kAcceptPause);
      accept_pause_.async_wait([this](const error_code& e) {
        if (!e && !stopping_) accept();
      });
      return;
    }
    accept();
    return;
  }
  error_code e;
  const tcp::endpoint peer = socket.remote_endpoint(e);
  if (e) {
    accept();
    return;
  }
  // Answers go out at once, not held back to be joined with the next (the client's delayed
  // acknowledgement would hold each second answer on a connection).
  socket.set_option(tcp::no_delay(true), e);
  if (make_room(peer.address())) {
    std::make_shared<Connection>(*this, std::move(socket), peer.address())->start();
  } else {
    refuse(socket);
  }
  accept();
}

// Within the limits for one more connection from peer, closing one where needed: beyond the
// limit per address, that address's connection waiting longest on its client; beyond the
// limit of all, the one waiting longest on its client of the address that holds the most,
// else (when all wait on the foreground) the oldest of the address that holds the most, if
// that holds more than peer. False when none can be closed.
bool AsioServer::make_room(const asio::ip::address& peer) {
  int from_peer = 0;
  for (Connection* c : connections_) from_peer += c->peer() == peer;
  const bool per_address = from_peer >= limits_.max_per_address;
  if (!per_address && static_cast<int>(connections_.size()) < limits_.max_connections) return true;
  // How many each address holds (a few dozen addresses at most: a list is quicker than a map).
  held_.clear();
  for (Connection* c : connections_) {
    auto it = std::find_if(held_.begin(), held_.end(), [&](const auto& h) { return h.first == c->peer(); });
    if (it == held_.end())
      held_.emplace_back(c->peer(), 1);
    else
      ++it->second;
  }
  const auto held = [this](const asio::ip::address& a) {
    for (const auto& h : held_)
      if (h.first == a) return h.second;
    return 0;
  };
  Connection* on_client = nullptr;  // the best choice among those waiting on their clients
  Connection* any = nullptr;        // the oldest of the address holding the most
  int on_client_held = 0, any_held = from_peer;
  for (Connection* c : connections_) {  // oldest first
    if (per_address && c->peer() != peer) continue;
    const int n = held(c->peer());
    if (c->waits_on_client() &&
        (!on_client || n > on_client_held || (n == on_client_held && c->since() < on_client->since()))) {
      on_client = c;
      on_client_held = n;
    }
    if (!per_address && n > any_held) {
      any = c;
      any_held = n;
    }
  }
  Connection* c = on_client ? on_client : any;
  if (!c) return false;
  c->close();
  return true;
}

// Every connection waits on the foreground: the new one is told so and closed.
void AsioServer::refuse(tcp::socket& socket) {
  static const std::string kBusy = [] {
    const std::string body = error_answer(503, "too many connections at once").body;
    return "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nRetry-After: 1\r\nConnection: close\r\n\r\n" + body;
  }();
  (void)!::send(socket.native_handle(), kBusy.data(), kBusy.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  error_code ignored;
  socket.close(ignored);
}

}  // namespace
}  // namespace daq

// The module's one entry point.
extern "C" __attribute__((visibility("default"))) daq::HttpService* daq_http_service(daq::RequestQueue* queue,
                                                                                   const daq::ListenAddress* address,
                                                                                   const std::string* token,
                                                                                   const daq::HttpLimits* limits) {
  return new daq::AsioServer(*queue, *address, *token, *limits);
}
