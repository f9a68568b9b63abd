#pragma once
// A simulated stepping-motor controller of the goniometer, for a serial line of the
// simulated laboratory. It answers "(" with its greeting (which holds a "U"), takes moves
// such as "X-400$\r", and answers "K\r" with its status: counting down from 15 while a move
// runs (for a time that grows with the steps), then 0. A lab option makes it report a fault
// code for some answers after each move, or never answer at all. In the laboratory file:
//
//   [[serial]]
//   line = "bus0"            # bus0, bus1 (the serial module at 11), com1, com2
//   kind = "goniometer"
//   steps_per_second = 2000  # how fast moves run
//   reply_ms = 10            # delay before an answer
//   baud = 300               # pace of the answer's characters
//   fault = 0x20             # status reported after each move (0x10, 0x20, 0x40, 0x80)
//   fault_answers = 3        # for this many status answers
//   silent = true            # never answers
//   greeting = "U"           # the answer to "("
#include <string>
#include <vector>

#include "platform/serial_peer.h"

namespace daq {

struct ControllerOptions {
  double steps_per_second = 2000;
  double reply_ms = 10;  // from the end of a command to the first character of the answer
  double baud = 300;     // pace of the answer's characters
  int fault = 0;         // status code reported after a move (0x10, 0x20, 0x40, 0x80), or 0
  int fault_answers = 3;  // how many status answers after each move report the fault
  bool silent = false;   // never answers
  std::string greeting = "U";
};

class GoniometerController : public SerialPeer {
 public:
  explicit GoniometerController(ControllerOptions options) : options_(std::move(options)) {}
  void receive(uint8_t c, double now) override;
  int transmit(double now) override;

  // Every command line received, its carriage return left off ("(" counts as one).
  const std::vector<std::string>& commands() const { return commands_; }

 private:
  void command(const std::string& line, double now);
  void answer(const std::string& text, double now);
  int status(double now) const;

  ControllerOptions options_;
  std::string line_;
  std::vector<std::string> commands_;
  std::string out_;
  double next_due_ = 0;
  double move_start_ = 0, move_end_ = 0;
  int faults_left_ = 0;
};

}  // namespace daq
