#pragma once
// Where the web view listens (DAQ_HTTP) and which Host headers it answers. A browser page
// of another site can point its own name at this machine (DNS rebinding); the Host header
// then carries that name, so only the names the view was started with are answered.
#include <string>
#include <string_view>
#include <vector>

namespace daq {

struct ListenAddress {
  std::string host;     // as given: "127.0.0.1", "::1", "labpc"
  std::string numeric;  // the address bound: "127.0.0.1", "::1", "192.0.2.7"
  int port = 0;         // 0: any free port (the one bound is known after the start)
  bool loopback = false;
  bool wildcard = false;  // 0.0.0.0 or ::, every interface of the machine
};

// Reads "HOST:PORT", "[IPV6]:PORT" or "PORT" (loopback). The host may be a name, which is
// looked up; false with a reason in error.
bool parse_listen_address(std::string_view text, ListenAddress& out, std::string& error);

// The base address of the page: "http://127.0.0.1:8053/", "http://[::1]:8053/"; on every
// interface (0.0.0.0, ::) the machine's name: "http://labpc:8053/".
std::string web_url(const ListenAddress& a, int port);

// Whether a request's Host header names the view: localhost, the host as given or its
// address, with the bound port when a port is named. On a wildcard address also the
// machine's own name and any numeric address (a rebinding always comes with a name).
bool host_allowed(const ListenAddress& a, int port, std::string_view host_header);

}  // namespace daq
