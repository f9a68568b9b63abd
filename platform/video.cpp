#include "platform/video.h"

namespace daq {

Video::Video(Platform& platform) : platform_(platform) {}
Video::~Video() = default;
void Video::poll_now() {}

}  // namespace daq
