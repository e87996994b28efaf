// A Hunt camera's "/GetStream.cgi" answer as each receiver's worker reads
// it: the reply head, then frames behind the "HUNT" video, "HTAD" audio and
// "3297" data headers (lengths, frame types, motion marks, the input
// events of type 7), payloads kept or dropped by the receiver's cap. The
// camera is the input, on loopback.
//
// Input: a byte choosing the receiver (0 MJPEG video, 1 H.264 video,
// 2 audio, 3 motion), then every byte the camera sends.
#include <string>

#include "CamFuzz.h"
#include "FuzzSupport.h"
#include "IPCamNAS/Hunt/HuntAudioReceiver.h"
#include "IPCamNAS/Hunt/HuntVideoReceiver.h"

namespace {

template <class Receiver>
void RunVideo(unsigned short port) {
  vigilfuzz::CStreamOnce<Receiver> r;
  if (r.Connect(0, "127.0.0.1", "dXNlcjpwYXNz", port, 1, 4096, FALSE, 7, vigilfuzz::TakeMotion, vigilfuzz::TakeIO,
                vigilfuzz::TakeFrame, nullptr)) {
    r.WaitEnded();
  }
  r.Disconnect();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 200000) return 0;
  static CCamTimingOverride timing(vigilfuzz::FuzzCamTimings());
  static vigilfuzz::CLoopbackServer camera;
  vigilfuzz::CFuzzInput in(data, size);
  const uint8_t choice = in.Byte() & 3;
  vigilfuzz::CAssertLogBudget budget(size, 8);
  camera.Serve(in.Rest());
  switch (choice) {
    case 0: RunVideo<CHuntMjpgReceiver>(camera.Port()); break;
    case 1: RunVideo<CHuntH264Receiver>(camera.Port()); break;
    case 2: {
      vigilfuzz::CStreamOnce<CHuntAudioReceiver> r;
      if (r.Connect(0, "127.0.0.1", "", camera.Port(), 2, 4096, TRUE, vigilfuzz::TakeFrame, nullptr)) r.WaitEnded();
      r.Disconnect();
      break;
    }
    default: {
      vigilfuzz::CStreamOnce<CHuntMDReceiver> r;
      if (r.Connect(0, "127.0.0.1", "", camera.Port(), 1, COMPRESS_MJPEG, vigilfuzz::TakeMotion, 7)) r.WaitEnded();
      r.Disconnect();
      break;
    }
  }
  camera.Wait();
  return 0;
}
