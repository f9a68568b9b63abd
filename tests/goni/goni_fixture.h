#pragma once
// Small fixtures for the serial layer and goniometer tests.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "app/daq.h"
#include "goni/goni_controller.h"
#include "platform/serial_peer.h"
#include "support/test_daq.h"

namespace daq::test {

// The far end of a line: sends a fixed text as soon as asked, records what it receives.
struct FakeLine : SerialPeer {
  std::string to_send;
  std::string received;
  explicit FakeLine(std::string text = {}) : to_send(std::move(text)) {}
  void receive(uint8_t c, double) override { received.push_back(static_cast<char>(c)); }
  int transmit(double) override {
    if (to_send.empty()) return -1;
    int c = static_cast<unsigned char>(to_send[0]);
    to_send.erase(0, 1);
    return c;
  }
};

// Answers reply to every trigger character it receives.
// Answers reply to every trigger character it receives, or to the first few only.
struct Responder : FakeLine {
  char trigger;
  std::string reply;
  int replies_left;
  Responder(std::string waiting, char trigger, std::string reply, int replies = -1)
      : FakeLine(std::move(waiting)), trigger(trigger), reply(std::move(reply)), replies_left(replies) {}
  void receive(uint8_t c, double now) override {
    FakeLine::receive(c, now);
    if (c == trigger && replies_left != 0) {
      to_send += reply;
      if (replies_left > 0) --replies_left;
    }
  }
};

template <class Peer>
Peer* attach(Daq& d, int com, std::unique_ptr<Peer> peer) {
  Peer* p = peer.get();
  com_use_simulation(d.goni.com[com], std::move(peer));
  return p;
}

// A system folder of its own, for the position file.
struct TempRoot {
  std::string dir;
  std::string saved;
  bool had_root = false;
  TempRoot() {
    if (const char* r = getenv("DAQ_ROOT")) {
      had_root = true;
      saved = r;
    }
    char name[] = "/tmp/daq_goni_XXXXXX";
    dir = mkdtemp(name);
    setenv("DAQ_ROOT", dir.c_str(), 1);
    std::filesystem::create_directories(dir + "/sys");
  }
  ~TempRoot() {
    std::filesystem::remove_all(dir);
    if (had_root) setenv("DAQ_ROOT", saved.c_str(), 1);
    else unsetenv("DAQ_ROOT");
  }
  std::string position_file() const { return dir + "/sys/gonipos.dat"; }
  std::string read_positions() const {
    std::ifstream f(position_file());
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  void write_positions(const std::string& text) const { std::ofstream(position_file()) << text; }
};

// Controllers on COM1 (rotations) and COM2 (translations), ports set, not asking to
// initialise them.
struct GoniRig {
  TempRoot root;
  TestDaq t;
  GoniometerController* rotation;
  GoniometerController* translation;
  explicit GoniRig(std::string input = {}, ControllerOptions options = {}) : t(std::move(input)) {
    rotation = attach(t.d, 0, std::make_unique<GoniometerController>(options));
    translation = attach(t.d, 1, std::make_unique<GoniometerController>(options));
    Goni& g = t.d.goni;
    g.goni_port1 = 0;
    g.goni_port2 = 1;
    g.goni_ports_set = 1;
    g.goni_init_state = 2;
  }
  // The moves a controller was given.
  static std::string moves(const GoniometerController* c) {
    std::string out;
    for (const std::string& cmd : c->commands())
      if (cmd != "K") out += cmd + ";";
    return out;
  }
};

}  // namespace daq::test
