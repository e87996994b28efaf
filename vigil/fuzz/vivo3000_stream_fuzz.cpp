// A 3000-series camera's media stream as the receiver's worker reads it:
// the transport's framing (TCP length words, UDP datagrams, plain HTTP
// bytes), the 8-byte media headers and their sequence numbers, the MPEG-4
// short headers that cut video into pictures, and audio grouped into
// blocks. The camera is the input.
//
// Input: a flags byte (bit 0: audio; bit 1: enhanced audio; bits 2-3: the
// transport, 1 TCP, 2 UDP, 3 HTTP, 0 taken as TCP), then every byte the
// camera sends.
#include <atomic>
#include <string>

#include "CamFuzz.h"
#include "FuzzSupport.h"
#include "IPCamNAS/Vivotek/Vivo3000Stream.h"
#include "base/SocketHelper_linux.h"

namespace {

void Take(BYTE* data, int length, BOOL, LPVOID) {
  // Touch every byte handed over: a delivery past its buffer shows.
  volatile BYTE sum = 0;
  for (int i = 0; i < length; ++i) sum = static_cast<BYTE>(sum + data[i]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 200000) return 0;
  static CCamTimingOverride timing(vigilfuzz::FuzzCamTimings());
  vigilfuzz::CFuzzInput in(data, size);
  const uint8_t flags = in.Byte();
  const bool audio = (flags & 1) != 0;
  int protocol = (flags >> 2) & 3;
  if (protocol == 0 || (audio && protocol == 3)) protocol = 1;
  vigilfuzz::CReplySocket camera(in.Rest());
  CSocketHelper sock(false);
  if (!camera.GiveTo(sock)) return 0;
  std::atomic<BOOL> forceI{FALSE};
  {
    vigilfuzz::CStreamOnce<CVivo3000Stream> stream;
    if (stream.Connect(Take, nullptr, nullptr, nullptr, audio, (flags & 2) != 0, protocol, &forceI, &sock)) {
      stream.WaitEnded();
    }
    stream.Disconnect();
  }
  sock.Close();
  return 0;
}
