#pragma once
// The PC's I/O ports the system uses, in one place: the event card, the instrument-bus card
// and the 8259. The cards are claimed on the port bus in blocks of eight ports, 0x300-0x307
// and 0x310-0x317, as their address decoders answer; the ports they use are named here.
#include <cstdint>

namespace daq::port_map {

// The event card: the FIFO of converted ADC values and the scan logic.
inline constexpr uint16_t kEventCard = 0x300;      // first port of its block
inline constexpr uint16_t kEventWord = 0x300;      // in word: the event word at the FIFO's head
inline constexpr uint16_t kEventAdvance = 0x302;   // in word or byte: completes the head's read
inline constexpr uint16_t kEventTag = 0x304;       // in word: its tag word; out byte: step value
inline constexpr uint16_t kScanControl = 0x305;    // out byte: control of the scan logic
inline constexpr uint16_t kScanStrobe = 0x306;     // out byte: step strobe

// The instrument-bus card.
inline constexpr uint16_t kBusCard = 0x310;        // first port of its block
inline constexpr uint16_t kBusReadData = 0x310;    // in word: read data of the last cycle
inline constexpr uint16_t kBusStatus = 0x312;      // in byte: status and request lines
inline constexpr uint16_t kBusCommand = 0x314;     // out word: address + function x 256
inline constexpr uint16_t kBusWriteData = 0x316;   // out word: data; runs one cycle

// Each card's block of ports on the bus.
inline constexpr uint16_t kCardPorts = 8;
// Both cards' blocks, 0x300-0x317, as the real backend asks the kernel for them.
inline constexpr uint16_t kCardsFirst = kEventCard;
inline constexpr uint16_t kCardsCount = kBusCard + kCardPorts - kEventCard;

// The 8259 interrupt controller: command and mask ports.
inline constexpr uint16_t kPicCommand = 0x20;
inline constexpr uint16_t kPicPorts = 2;

}  // namespace daq::port_map
