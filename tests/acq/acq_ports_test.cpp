// The event readers and the bus cycles, access by access.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "acq/bus.h"
#include "acq/event_ports.h"
#include "platform/bus_modules.h"
#include "tests/acq/acq_fixture.h"

namespace daq::test {
namespace {

using Log = std::vector<std::string>;

// Checks which port accesses the event readers and bus cycles make, and in what order. The fixture
// puts two recorders in front of the simulated card and bus, so calls still reach the simulation
// while their trace collects in one shared log, which the tests clear between steps. Modules
// answer at addresses 5, 9 and 11; address 40 is left empty for the cycles without a response. The
// recorders hold references into t and log, so those must be declared first. The tests for the
// long busy time, the printer and the scan logic build laboratories of their own.
struct Ports : ::testing::Test {
  LabDaq t{"[[module]]\naddress = 5\nkind = \"registers\"\nregisters = { 1 = 1234 }\n"
           "[[module]]\naddress = 9\nkind = \"registers\"\nbusy_ms = 20\nregisters = { 0 = 77 }\n"
           "[[module]]\naddress = 11\nkind = \"serial\"\n"};
  Daq& d = t.d;
  Log log;
  PortRecorder event_rec{t.lab().card(), log};
  PortRecorder bus_rec{t.lab().bus(), log};
  void SetUp() override {
    // Attached after the laboratory's own devices, the recorder receives the accesses to these
    // ports and passes them on; the newest attachment to a port wins.
    d.acq.ports.attach(0x300, 8, &event_rec);
    d.acq.ports.attach(0x310, 8, &bus_rec);
  }
  // Returns what was printed since the last call and empties the capture, so each check sees its
  // own messages and "" means silence.
  std::string console() {
    std::fflush(d.console_out());
    std::string s = d.platform.console.captured();
    d.platform.console.clear_captured();
    return s;
  }
};

TEST_F(Ports, ReadEventInBothFormats) {
  d.acq.acquiring = true;
  // 0x5ABC splits into ADC 5 in bits 12 to 14 and value 0xABC below them. Of the tag word 0xF123
  // the low 12 bits are kept, 0x123.
  t.lab().card().push_word(0x5ABC, 0xF123);
  ASSERT_EQ(read_event(d), 1);
  EXPECT_EQ(d.acq.event_adc, 5);
  EXPECT_EQ(d.acq.event_value, 0xABC);
  EXPECT_EQ(d.acq.event_tag, 0x123);
  EXPECT_EQ(d.acq.event_word, 0x5ABC);
  EXPECT_EQ(log, (Log{"in16 300", "in16 304", "in16 302"}));

  log.clear();
  // The same word in the other format: shifted right by one it is 0x2D5E, so ADC 2 and value
  // 0xD5E.
  t.lab().card().push_word(0x5ABC);
  ASSERT_EQ(read_event4(d), 1);
  EXPECT_EQ(d.acq.event_adc, 2);
  EXPECT_EQ(d.acq.event_value, 0xD5E);
  EXPECT_EQ(d.acq.event_tag, 0x123);  // no tag word in this format
  // The access to 302 ends the read in both formats and is what moves the FIFO on, since reading
  // 300 leaves the word in place.
  EXPECT_EQ(log, (Log{"in16 300", "in8 302"}));
}

TEST_F(Ports, EmptyFifoOrNoRunEndsTheRead) {
  d.acq.acquiring = true;
  EXPECT_EQ(read_event(d), 0);
  EXPECT_EQ(read_event4(d), 0);
  // One look at 300 is enough to see the empty mark in bit 15, so each reader stops after a single
  // access.
  EXPECT_EQ(log, (Log{"in16 300", "in16 300"}));
  log.clear();
  d.acq.acquiring = false;
  // A word is waiting, yet without a run both readers return before they touch a port.
  t.lab().card().push(0, 1);
  EXPECT_EQ(read_event(d), 0);
  EXPECT_EQ(read_event4(d), 0);
  EXPECT_TRUE(log.empty());
}

TEST_F(Ports, DrainReadsAndLeavesTheGlobalsAsReadEventDoes) {
  // events in the FIFO; the run stopped after the first (-1: never); whether it runs at all
  auto outcome = [&](bool drain, int events, int stop_after, bool running) {
    // Distinct starting values give both ways the same state and show any global that one of them
    // changes and the other leaves alone.
    d.acq.event_adc = 1, d.acq.event_value = 2, d.acq.event_word = 3, d.acq.event_tag = 4, d.acq.events_read = 5;
    t.lab().card().clear();
    // Gives 0x1010, 0x2020 and 0x3030, so each event differs in ADC, value and tag.
    for (int i = 0; i < events; ++i) t.lab().card().push_word(static_cast<uint16_t>(0x1010 * (i + 1)), 0xF00 + i);
    log.clear();
    d.acq.acquiring = running;
    Event e;
    int n = 0;
    if (drain) {
      EventDrain fifo(d);
      while (fifo.next(e))
        if (++n == stop_after) d.acq.acquiring = false;
      // done follows the loop, and the globals are compared after it; a drain that leaves it out
      // is not covered by this equality.
      fifo.done(e);
    } else {
      while (read_event(d, e))
        if (++n == stop_after) d.acq.acquiring = false;
    }
    // make_tuple copies the log, so the next call can clear it without changing this result.
    return std::make_tuple(log, n, d.acq.event_adc, d.acq.event_value, d.acq.event_word, d.acq.event_tag,
                           d.acq.events_read);
  };
  // n counts from 1, so -1 never stops the run, and a stop after 2 has no effect with fewer
  // events.
  for (int events : {0, 1, 3})
    for (int stop_after : {-1, 1, 2})
      for (bool running : {true, false}) {
        SCOPED_TRACE(std::to_string(events) + " " + std::to_string(stop_after) + " " + std::to_string(running));
        EXPECT_EQ(outcome(true, events, stop_after, running), outcome(false, events, stop_after, running));
      }
}

TEST_F(Ports, FifoEncodesBothFormats) {
  EXPECT_EQ(encode_event_word(EventFormat::k8Adc, 5, 0xABC), 0x5ABC);
  // (2 * 4096 + 0xD5E) * 2 = 0x5ABC, the same word that means ADC 5, value 0xABC with eight ADCs.
  EXPECT_EQ(encode_event_word(EventFormat::k4Adc, 2, 0xD5E), 0x5ABC);
}

TEST_F(Ports, InchanRangeErrorsTouchNoPort) {
  EXPECT_EQ(inchan(d, 256, 0), -1);
  EXPECT_EQ(console(), "\nERROR: inchan address range (0-255).");
  EXPECT_EQ(inchan(d, 0, 64), -1);
  EXPECT_EQ(console(), "\nERROR: inchan function value range (0-63).");
  // Both arguments are out of range, but the address is tested first and only its message appears.
  EXPECT_EQ(inchan(d, -1, -1), -1);
  EXPECT_EQ(console(), "\nERROR: inchan address range (0-255).");
  outchan(d, 300, 0, 1);
  outchan(d, 0, -5, 1);
  EXPECT_EQ(console(), "\nERROR: outchan address range (0-255).\nERROR: outchan function value range (0-63).");
  EXPECT_TRUE(log.empty());
}

TEST_F(Ports, NoResponseLeavesOrReleasesTheBusAsEachCycleDoes) {
  EXPECT_EQ(inchan(d, 40, 2), -1);
  EXPECT_EQ(console(), "\nERROR: inchan no response.");
  // The command word is function * 256 + address: 2 * 256 + 40 = 0x228. inchan leaves it in the
  // register when nobody answers, while outchan below writes zeros to both registers.
  EXPECT_EQ(log, (Log{"out16 314=228", "out16 316=0", "in8 312"}));
  log.clear();
  outchan(d, 40, 2, 7);
  EXPECT_EQ(console(), "\nERROR: outchan no response.");
  EXPECT_EQ(log, (Log{"out16 314=228", "out16 316=7", "in8 312", "out16 314=0", "out16 316=0"}));
}

TEST_F(Ports, RegisterModulesAnswer) {
  // Function 19 writes the register that function 3 reads: write functions lie 16 above the
  // register number.
  outchan(d, 5, 19, 999);
  EXPECT_EQ(inchan(d, 5, 3), 999);
  EXPECT_EQ(inchan(d, 5, 40), 0);  // answered, no register
  EXPECT_EQ(inchan(d, 5, 1), 1234);
  EXPECT_EQ(console(), "");
  log.clear();
  EXPECT_EQ(static_cast<uint16_t>(inchan(d, 5, 1)), 1234);
  // An answered read fetches the data from 310 after the status and then clears the command
  // register; the data register already holds 0.
  EXPECT_EQ(log, (Log{"out16 314=105", "out16 316=0", "in8 312", "in16 310", "out16 314=0"}));
}

TEST_F(Ports, PatientReadWaitsForABusyModule) {
  uint16_t word = 0;
  double before = d.platform.clock.seconds();
  ASSERT_TRUE(patient_read(d, 9, 0, word));
  EXPECT_EQ(word, 77);
  // The wait runs on the platform's clock; 19 ms leaves a little room for rounding below the
  // module's 20 ms.
  EXPECT_GE(d.platform.clock.seconds() - before, 0.019);
  EXPECT_FALSE(patient_read(d, 40, 0, word));
  EXPECT_EQ(log.back(), "in8 312");  // the command register is left set
  int attempts = 0;
  // 0x28 is function 0 at address 40, so accesses to the busy module at 9 are not counted. An
  // absent module is given up after six attempts.
  for (const std::string& e : log) attempts += e == "out16 314=28";
  EXPECT_EQ(attempts, 6);
}

TEST(PatientRead, GivesUpOnAModuleBusyForFiveSeconds) {
  LabDaq t("[[module]]\naddress = 9\nkind = \"registers\"\nbusy_ms = 60000\n");
  uint16_t word = 0;
  double before = t.d.platform.clock.seconds();
  // A module that is present but busy is limited by time, here to about 5 s of its 60.
  EXPECT_FALSE(patient_read(t.d, 9, 0, word));
  EXPECT_NEAR(t.d.platform.clock.seconds() - before, 5.0, 0.1);
}

TEST_F(Ports, PulseTrainWritesDataThenZeroEachTurn) {
  ASSERT_TRUE(pulse_train(d, 5, 2, 0x55));
  // The command is written once for the whole train. Each of the two turns writes the data, then
  // zero, then reads the status, and both registers are cleared at the end.
  EXPECT_EQ(log, (Log{"out16 314=405", "out16 316=55", "out16 316=0", "in8 312", "out16 316=55", "out16 316=0",
                      "in8 312", "out16 314=0", "out16 316=0"}));
  EXPECT_FALSE(pulse_train(d, 40, 3, 1));
}

TEST_F(Ports, RequestBitsFromTheStatusByte) {
  struct Status : PortDevice {
    uint8_t value = 0xFF;
    uint8_t in8(uint16_t) override { return value; }
    uint16_t in16(uint16_t) override { return value; }
    void out8(uint16_t, uint8_t) override {}
    void out16(uint16_t, uint16_t) override {}
  } status;
  // Covers one port, so the status byte can be set at will. It has to be detached before the real
  // bus is read below and before the local device goes out of scope.
  d.acq.ports.attach(0x312, 1, &status);
  struct Case {
    uint8_t status;
    uint16_t bits;
  } cases[] = {{0xFB, 1}, {0xFF, 0}, {0xFE, 0}, {0xFD, 0}, {0xFC, 0}, {0xDF, 8}, {0xDB, 9}, {0x03, 63}};
  for (const Case& c : cases) {
    status.value = c.status;
    EXPECT_EQ(request_bits(d), c.bits) << int(c.status);
  }
  d.acq.ports.detach(&status);
  t.lab().bus().force_request(3, true);
  EXPECT_EQ(sample_request_bits(d), 8);
  EXPECT_EQ(d.acq.ports.in8(0x312) & 0xFC, 0xDC);
}

// An instrument that echoes what it receives, upper-cased.
struct Echo : SerialPeer {
  // got keeps all that arrived for the test to inspect; pending is the queue of answers, emptied
  // from the front so they leave in order.
  std::string got, pending;
  void receive(uint8_t c, double) override {
    got.push_back(static_cast<char>(c));
    pending.push_back(static_cast<char>(std::toupper(c)));
  }
  int transmit(double) override {
    // -1 means nothing to send, which no character can be confused with as long as the characters
    // are ASCII.
    if (pending.empty()) return -1;
    int c = pending[0];
    pending.erase(0, 1);
    return c;
  }
};

TEST_F(Ports, SerialModuleReachesItsInstruments) {
  auto* serial = dynamic_cast<SerialModule*>(t.lab().bus().module(11));
  ASSERT_NE(serial, nullptr);
  auto echo = std::make_unique<Echo>();
  // Ownership moves to the module in connect, so the test keeps a plain pointer, valid while the
  // module holds the instrument.
  Echo* e = echo.get();
  serial->connect(1, std::move(echo));
  // Functions 8, 9 and 10 are status, read and write of channel 1; channel 0 has its status eight
  // lower, at function 0. Bit 0x0800 says ready to send, 0x1000 that a character has arrived.
  EXPECT_EQ(inchan(d, 11, 8) & 0x1800, 0x0800);  // ready to send, nothing received
  outchan(d, 11, 10, 'q');
  EXPECT_EQ(e->got, "q");
  EXPECT_EQ(inchan(d, 11, 8) & 0x1800, 0x1800);
  EXPECT_EQ(inchan(d, 11, 9), 'Q');
  EXPECT_EQ(inchan(d, 11, 0) & 0x1000, 0);  // channel 0 has no instrument: it never answers
  outchan(d, 11, 4, 0);
  EXPECT_EQ(serial->resets(), 1);
}

TEST(Printer, PrintsStrobedCharactersToItsFile) {
  char path[] = "/tmp/acq_printer_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  LabDaq t(std::string("[[module]]\naddress = 26\nkind = \"printer\"\nfile = \"") + path + "\"\n");
  EXPECT_EQ(inchan(t.d, 26, 0) & 0x09, 0);
  for (char c : std::string("Hi\n")) {
    // The character goes out with bit 7 set, 'H' as 0xC8, and the write to function 1 strobes it.
    // The file must hold it without that bit.
    outchan(t.d, 26, 2, static_cast<uint16_t>(c | 0x80));
    outchan(t.d, 26, 1, 0);
  }
  // The printer module still exists at this point, so its text must have reached the file without
  // waiting for a close.
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "Hi\n");
  std::remove(path);
}

}  // namespace
}  // namespace daq::test

namespace daq::test {
namespace {

// Counts its interrupts in test_tick.
void counting_handler(Daq& d) {
  ++d.acq.test_tick;
  end_of_interrupt(d);
}

TEST(ScanLogic, SenseBitStepsAndTestPulses) {
  LabDaq t("[sense]\ndwell = 1.0\npulse_rate = 10.0\nscan_hits = [2]\n");
  PortBus& p = t.d.acq.ports;
  p.out8(0x305, 0x80);
  p.out8(0x305, 0xC0);
  std::string bits;
  for (int step = 0; step < 4; ++step) {
    // The sense bit is read before the write that steps on, so digit i belongs to step i and the
    // hit at 2 gives "0010".
    bits += std::to_string(p.in8(0x300) & 1);
    p.out8(0x306, 0xC1);
  }
  EXPECT_EQ(bits, "0010");
  p.out8(0x305, 0xB0);

  // Outside a scan the sense bit is the channel-advance input, toggling every dwell.
  install_handler(t.d, counting_handler, "counts\n");
  t.d.acq.handler_installed = true;
  intstate(t.d, 1);
  EXPECT_EQ(p.in8(0x300) & 1, 0);
  // Cleared after the start, so the count covers just the loop below.
  t.d.acq.test_tick = 0;
  // 15 steps of 0.1 s make 1.5 s: one dwell of 1.0 s has passed, so the sense bit has toggled
  // once, and 10 pulses a second give about 15 interrupts. The lower limit of 13 allows for
  // rounding at the edges.
  for (int i = 0; i < 15; ++i) {
    t.d.platform.clock.advance(0.1);
    t.d.platform.poll_now();
  }
  EXPECT_EQ(p.in8(0x300) & 1, 1);
  EXPECT_GE(t.d.acq.test_tick, 13);
  EXPECT_LE(t.d.acq.test_tick, 15);
  intstate(t.d, 0);
}

}  // namespace
}  // namespace daq::test
