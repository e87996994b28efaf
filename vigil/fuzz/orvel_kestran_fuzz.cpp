// An Orvel MPEG-4 camera's KESTRAN stream session as the video receiver's
// worker reads it: the login on the control port (the answer is read and
// ignored), then, on the stream port, frames behind 40-byte headers (name,
// motion mask, frame length, frame type) into a buffer grown on the
// camera's word, key frames gating delivery. The camera is the input, on
// loopback.
//
// Input: the control port's answer (16-bit length prefix), then every byte
// the camera sends on the stream port.
#include <string>

#include "CamFuzz.h"
#include "FuzzSupport.h"
#include "IPCamNAS/Orvel/OrvelMpeg4Receiver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 200000) return 0;
  static CCamTimingOverride timing(vigilfuzz::FuzzCamTimings());
  static vigilfuzz::CLoopbackServer control;
  static vigilfuzz::CLoopbackServer camera;
  vigilfuzz::CFuzzInput in(data, size);
  vigilfuzz::CAssertLogBudget budget(size, 8);
  control.Serve(in.Chunk(4096));
  camera.Serve(in.Rest());
  {
    vigilfuzz::CStreamOnce<COrvelMpeg4Receiver> r;
    if (r.Connect(0, "127.0.0.1", "admin:secret", camera.Port(), 1, 64, vigilfuzz::TakeFrame, vigilfuzz::TakeMotion, 7,
                  nullptr, control.Port(), nullptr)) {
      r.WaitEnded();
    }
    r.Disconnect();
  }
  control.Wait();
  camera.Wait();
  return 0;
}
