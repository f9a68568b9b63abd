#include "platform/video.h"

namespace daq {

Video::Video(Platform& platform) : platform_(platform) {}
Video::~Video() = default;
void Video::poll_now() {}
void Video::init_graph() { initialised_ = true; }

}  // namespace daq
