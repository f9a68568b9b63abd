#pragma once
// Files the operator names may be FIFOs or devices, which answer only when a peer does: a
// FIFO opened for reading waits for a writer, one opened for writing for a reader, and a
// write waits for the reader to take what was written. None of these waits may stop the poll
// points (the event card's FIFO overflows in a fraction of a second), so such a file is
// opened and used without blocking and every wait for its peer is the program's own: it
// polls, ends on Ctrl-C or an ending signal (EINTR), and gives up when the peer has been
// silent for the platform's peer_silence_ms (ETIMEDOUT). Regular files are opened as ever.
#include <cstddef>
#include <cstdio>
#include <string>

namespace daq {

class Platform;

// Whether path names an existing FIFO or device (a character or block device).
bool is_peer_file(const std::string& path);

// Opens path for reading. A FIFO is opened without waiting for a writer; its reads wait for
// one, polling. nullptr with error (the system's reason, ETIMEDOUT when no writer came, EINTR
// on Ctrl-C or an ending signal). Without a platform, the waits only sleep.
FILE* open_for_reading(Platform* platform, const std::string& path, int& error);

// Opens an existing FIFO or device for writing, not blocking: a FIFO without a reader fails
// at once (ENXIO). The descriptor, or -1 with the system's reason in error.
int open_peer_for_writing(Platform* platform, const std::string& path, int& error);

// Writes all of data to a descriptor from open_peer_for_writing, waiting for room. 0, or the
// reason it stopped (ETIMEDOUT: the reader took nothing for the limit; EINTR: Ctrl-C or an
// ending signal; the system's reason).
int write_to_peer(Platform* platform, int fd, const char* data, size_t n);

// The words for a failure in messages: for ETIMEDOUT that the FIFO or device did not answer
// in time, for ENXIO that a FIFO has no reader, else the system's text.
const char* peer_error_text(int e);

}  // namespace daq
