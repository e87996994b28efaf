// One subsession's RTP reception fed from a fuzz input, shared by the RTP
// and RTCP targets: the SDP's payload format picks the depacketizer, the
// product's sinks take the frames (with the driver hooks for extensions and
// padding), and packets arrive the way interleaved ones do (the entry the
// RTSP connection uses), on the RTP or the RTCP channel, the clock moving
// between them as the input says.
//
// Input after the SDP: a flags byte, then packets, each a control byte
// (bit 0: RTCP; the other bits: 8 ms steps of the clock before it), a 16-bit
// length and the packet.
#pragma once

#include <string>

#include "FuzzSupport.h"

namespace vigilfuzz {

void FeedRtp(const std::string& sdp, CFuzzInput& in);

}  // namespace vigilfuzz
