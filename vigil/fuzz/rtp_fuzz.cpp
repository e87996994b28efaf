// RTP reception of one subsession with the SDP taken from the input: header
// checks, extensions and padding, the reordering buffer and every payload
// format the SDP can name.
//
// Input: the SDP text, a NUL, then what RtpFeed.h describes.
#include "FuzzSupport.h"
#include "RtpFeed.h"
#include "StreamFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 300000) return 0;
  vigilfuzz::CFuzzInput in(data, size);
  const std::string sdp = in.UntilNul();
  vigilfuzz::FeedRtp(sdp, in);
  return 0;
}
