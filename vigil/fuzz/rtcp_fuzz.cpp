// RTCP reception: compound reports, sender reports that time the frames,
// BYE, and the report schedule running as the clock moves, beside an H.264
// stream whose packets name the senders.
//
// Input: what RtpFeed.h describes (bit 0 of a packet's control byte set:
// RTCP).
#include "FuzzSupport.h"
#include "RtpFeed.h"
#include "StreamFuzz.h"

namespace {

const char kSdp[] =
    "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=cam\r\nt=0 0\r\n"
    "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n"
    "a=fmtp:96 packetization-mode=1;sprop-parameter-sets=Z0IAKeKQFAe2AtwEBAaQeJEV,aM48gA==\r\n"
    "a=control:track1\r\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 300000) return 0;
  vigilfuzz::CFuzzInput in(data, size);
  vigilfuzz::FeedRtp(kSdp, in);
  return 0;
}
