/*
 * Plays the controller's end of a serial line, with all times in seconds on the caller's clock.
 * Received bytes gather into a line, a finished line is carried out as a command, and its answer
 * waits in a queue that is given out one character at a time. A move only sets a start and an end
 * time, from which the status is worked out when it is asked for.
 */
#include "goni/goni_controller.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace daq {

void GoniometerController::receive(uint8_t c, double now) {
  c &= 0x7F;
  // This command needs no carriage return, but only at the start of a line; later in a line "(" is
  // an ordinary character.
  if (c == '(' && line_.empty()) {
    command("(", now);
    return;
  }
  if (c == '\r' || c == '\n') {
    if (!line_.empty()) command(line_, now);
    line_.clear();
    return;
  }
  if (line_.size() < 80) line_.push_back(static_cast<char>(c));
}

void GoniometerController::command(const std::string& line, double now) {
  commands_.push_back(line);
  if (line == "(") {
    answer(options_.greeting, now);
  } else if (line == "K") {
    answer(std::to_string(status(now)), now);
    if (faults_left_ > 0) --faults_left_;
  } else if ((line[0] == 'X' || line[0] == 'Y' || line[0] == 'Z') && line.back() == '$') {
    long steps = std::strtol(line.c_str() + 1, nullptr, 10);
    // A move sent while another runs begins when that one ends. At 2000 steps per second "X-400$"
    // takes 0.2 s; strtol stops at the "$".
    double start = std::max(now, move_end_);
    move_start_ = start;
    move_end_ = start + std::labs(steps) / options_.steps_per_second;
    faults_left_ = options_.fault ? options_.fault_answers : 0;
  }
  // Anything else (the "U21" set-up among them) is taken without an answer.
}

int GoniometerController::status(double now) const {
  if (faults_left_ > 0) return options_.fault;
  if (now >= move_end_) return 0;
  double fraction = (move_end_ - now) / (move_end_ - move_start_);
  // With a quarter of the move left, 15 * 0.25 = 3.75 gives 4. The lower bound keeps a running
  // move from answering 0, which means idle; the upper one holds a queued move that has not begun
  // at 15.
  return std::clamp(static_cast<int>(std::ceil(15 * fraction)), 1, 15);
}

void GoniometerController::answer(const std::string& text, double now) {
  if (options_.silent) return;
  if (out_.empty()) next_due_ = now + options_.reply_ms / 1000.0;
  out_ += text;
  out_ += '\r';
}

int GoniometerController::transmit(double now) {
  if (out_.empty() || now < next_due_) return -1;
  int c = static_cast<unsigned char>(out_.front());
  out_.erase(0, 1);
  // Ten bit times per character, 1/30 s at 300 baud. Counting from the due time and not from now
  // keeps the pace when the caller polls late.
  next_due_ += 10.0 / options_.baud;
  return c;
}

std::unique_ptr<SerialPeer> make_serial_instrument(const SerialInstrumentSpec& spec, std::string& error) {
  if (spec.kind != "goniometer") {
    error = spec.where + ": unknown serial instrument '" + spec.kind + "'";
    return nullptr;
  }
  ControllerOptions o;
  // Name and range are tested together, so a known name with a bad value also ends in the error
  // branch. The two rates must be above zero because they are used as divisors.
  for (const auto& [name, value] : spec.numbers) {
    if (name == "steps_per_second" && value > 0) o.steps_per_second = value;
    else if (name == "reply_ms" && value >= 0) o.reply_ms = value;
    else if (name == "baud" && value > 0) o.baud = value;
    else if (name == "fault" && value >= 0 && value <= 255) o.fault = static_cast<int>(value);
    else if (name == "fault_answers" && value >= 0) o.fault_answers = static_cast<int>(value);
    else if (name == "silent") o.silent = value != 0;
    else {
      error = spec.where + ": goniometer option '" + name + "' is unknown or out of range";
      return nullptr;
    }
  }
  for (const auto& [name, text] : spec.texts) {
    if (name == "greeting") o.greeting = text;
    else if (name == "silent" && (text == "true" || text == "false")) o.silent = text == "true";
    else {
      error = spec.where + ": goniometer option '" + name + "' is unknown";
      return nullptr;
    }
  }
  return std::make_unique<GoniometerController>(std::move(o));
}

}  // namespace daq
