/*
 * Turns the text of a listening setting into a resolved address, and later uses that result to
 * print the view's URL and to judge the Host header of requests. Parsing comes first: it fills the
 * host as typed, its numeric form and the loopback and wildcard flags, which the other two
 * functions read. The setting and the header go through the same splitter and port check, so both
 * follow one syntax. Nothing is kept between calls.
 */
#include "web/listen_address.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <strings.h>
#include <unistd.h>

#include <charconv>

namespace daq {

namespace {

bool parse_port(std::string_view text, int& port) {
  // The whole text must be a number from 0 to 65535: "80x" stops short of the end and fails.
  if (text.empty()) return false;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), port);
  return r.ec == std::errc() && r.ptr == text.data() + text.size() && port >= 0 && port <= 65535;
}

// Splits "host:port" or "[v6]:port"; the port part is empty when there is none.
bool split_host_port(std::string_view text, std::string_view& host, std::string_view& port) {
  port = {};
  if (!text.empty() && text.front() == '[') {
    const size_t close = text.find(']');
    if (close == std::string_view::npos) return false;
    // For "[::1]:80" the bracket closes at 4, so host is "::1" and the rest ":80" gives port "80".
    host = text.substr(1, close - 1);
    const std::string_view rest = text.substr(close + 1);
    if (rest.empty()) return true;
    if (rest.front() != ':') return false;
    port = rest.substr(1);
    return !port.empty();
  }
  const size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) {
    host = text;
    return true;
  }
  host = text.substr(0, colon);
  // "::1" splits at its last colon into ":" and "1"; the colon left in host gives it away.
  if (host.find(':') != std::string_view::npos) return false;  // a bare IPv6 address needs brackets
  port = text.substr(colon + 1);
  return !port.empty();
}

bool is_loopback(const sockaddr* sa) {
  if (sa->sa_family == AF_INET)
    return (ntohl(reinterpret_cast<const sockaddr_in*>(sa)->sin_addr.s_addr) >> 24) == 127;
  if (sa->sa_family == AF_INET6) return IN6_IS_ADDR_LOOPBACK(&reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr);
  return false;
}

bool is_wildcard(const sockaddr* sa) {
  if (sa->sa_family == AF_INET)
    return reinterpret_cast<const sockaddr_in*>(sa)->sin_addr.s_addr == htonl(INADDR_ANY);
  if (sa->sa_family == AF_INET6) return IN6_IS_ADDR_UNSPECIFIED(&reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr);
  return false;
}

bool is_numeric_address(std::string_view host) {
  const std::string h(host);
  in6_addr six;
  in_addr four;
  return inet_pton(AF_INET, h.c_str(), &four) == 1 || inet_pton(AF_INET6, h.c_str(), &six) == 1;
}

bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string machine_name() {
  char name[256] = {};
  // The last byte stays zero, so a name cut to fit still ends.
  if (gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

}  // namespace

bool parse_listen_address(std::string_view text, ListenAddress& out, std::string& error) {
  const std::string usage = "DAQ_HTTP is '" + std::string(text) + "'; it must be an address and a port, "
                            "for example 127.0.0.1:8053";
  std::string_view host, port_text;
  if (text.find_first_not_of("0123456789") == std::string_view::npos) {
    host = "127.0.0.1";
    port_text = text;
  } else if (!split_host_port(text, host, port_text) || host.empty() || port_text.empty()) {
    error = usage;
    return false;
  }
  ListenAddress a;
  if (!parse_port(port_text, a.port)) {
    error = usage;
    return false;
  }
  a.host = std::string(host);
  addrinfo hints = {};
  hints.ai_family = AF_UNSPEC;
  // Without a socket type the lookup would list the same address once per type. Only the first
  // result is used.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(a.host.c_str(), nullptr, &hints, &found) != 0 || !found) {
    error = "DAQ_HTTP names '" + a.host + "', which is not an address of this machine's networks";
    return false;
  }
  char numeric[INET6_ADDRSTRLEN] = {};
  getnameinfo(found->ai_addr, found->ai_addrlen, numeric, sizeof numeric, nullptr, 0, NI_NUMERICHOST);
  a.numeric = numeric;
  a.loopback = is_loopback(found->ai_addr);
  a.wildcard = is_wildcard(found->ai_addr);
  freeaddrinfo(found);
  // out is written only here, so a failed parse leaves the caller's value as it was.
  out = a;
  return true;
}

std::string web_url(const ListenAddress& a, int port) {
  // On every interface: the machine's name, which a browser elsewhere can open (0.0.0.0 it
  // cannot).
  std::string host = a.wildcard ? machine_name() : std::string();
  // The port is a parameter because a.port may be 0.
  if (host.empty()) host = a.numeric;
  const bool six = host.find(':') != std::string::npos;
  return "http://" + (six ? "[" + host + "]" : host) + ":" + std::to_string(port) + "/";
}

bool host_allowed(const ListenAddress& a, int port, std::string_view host_header) {
  std::string_view host, port_text;
  if (host_header.empty() || !split_host_port(host_header, host, port_text)) return false;
  // A header without a port is judged by its host alone.
  if (!port_text.empty()) {
    int asked = -1;
    if (!parse_port(port_text, asked) || asked != port) return false;
  }
  if (same_name(host, "localhost") || same_name(host, a.host) || same_name(host, a.numeric)) return true;
  if (!a.wildcard) return false;
  // Clients may arrive by any of the machine's addresses, so any numeric host passes, but a name
  // must be the machine's own.
  return is_numeric_address(host) || same_name(host, machine_name());
}

}  // namespace daq
