#pragma once
// A fresh system for a test: input from a text, output captured.
#include <string>

#include "app/daq.h"

namespace daq::test {

struct TestDaq {
  explicit TestDaq(std::string input = {});
  // Runs the command loop on the input until it ends; returns everything written.
  std::string run();
  // Feeds more input and runs it.
  std::string run(std::string input);
  std::string output() const { return d.platform.console.captured(); }

  Daq d;
};

// Runs the token reader over text and returns "kind:text" for every token up to T_EOF.
std::string tokens_of(const std::string& text);

}  // namespace daq::test
