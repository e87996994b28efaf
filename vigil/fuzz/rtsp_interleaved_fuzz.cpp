// The RTSP connection's own framing of the bytes a camera sends: reply
// heads read byte by byte with "$" packets in front of them, bodies by
// length, and the background reading's split of the stream into
// interleaved packets and whole messages.
//
// Input: a flags byte, a buffer-size byte, then the camera's bytes.
#include <vector>

#include "FuzzSupport.h"
#include "RTSPClient/liveMedia/RTSPCommon.h"
#include "RTSPClient/liveMedia/RTSPConnection.h"
#include "StreamFuzz.h"

namespace {

void OnMessage(void* clientData, char* message, unsigned length) {
  // The message must be whole and terminated, as the handler is promised.
  volatile char last = message[length];
  (void)last;
  ++*static_cast<unsigned*>(clientData);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 200000) return 0;
  vigilfuzz::CAssertLogBudget budget(size, 1000);
  vigilfuzz::CFuzzInput in(data, size);
  const uint8_t flags = in.Byte();
  const unsigned bufSize = 1 + in.Byte() * 40u;
  const std::string camera = in.Rest();

  vigilfuzz::CStreamLoop loop;
  RTSPConnection conn(loop.env());
  conn.openInMemory(reinterpret_cast<const unsigned char*>(camera.data()), camera.size());
  Boolean notUsingCR = (flags & 1) != 0;
  if (flags & 2) {
    // Replies read while a request waits: header, then the body it declares.
    std::vector<char> buf(bufSize + 1);
    for (int n = 0; n < 16; ++n) {
      int got = conn.readHeader(buf.data(), bufSize, notUsingCR);
      if (got < 0) break;
      long body = contentLengthOf(buf.data());
      if (body < 0 || body > 100000) break;
      std::vector<char> bodyBuf(static_cast<size_t>(body) + 1);
      if (body > 0 && !conn.readBody(bodyBuf.data(), static_cast<unsigned>(body))) break;
    }
  }
  unsigned messages = 0;
  conn.startBackgroundReading(OnMessage, &messages, &notUsingCR);
  conn.close();
  return 0;
}
