// An Orvel2 camera's "/video/ACVS.cgi" and "/video/ACVS-H264.cgi" answers
// as the video receivers' workers read them: the reply head (with the end
// marker each model uses), then frames behind 40-byte ACS headers (00 00 01
// F5, payload length), or MPEG-4 cut at its VOS and VOP start codes, into
// a buffer grown on the camera's word. The camera is the input, on
// loopback.
//
// Input: a flags byte (bit 0: H.264 receiver; bit 1: ACS header framing;
// bit 2: Appro model; bit 3: Appro model 2; bit 4: super model; bit 5:
// long receive waits; bit 6: H.264 series), then every byte the camera
// sends.
#include <string>

#include "CamFuzz.h"
#include "FuzzSupport.h"
#include "IPCamNAS/Orvel2/Orvel2AcvsReceiver.h"

namespace {

void TakeFrame(BYTE* data, int length, BOOL, DWORD, LPVOID) {
  // Touch every byte handed over: a delivery past its buffer shows.
  volatile BYTE sum = 0;
  for (int i = 0; i < length; ++i) sum = static_cast<BYTE>(sum + data[i]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 200000) return 0;
  static CCamTimingOverride timing(vigilfuzz::FuzzCamTimings());
  static vigilfuzz::CLoopbackServer camera;
  vigilfuzz::CFuzzInput in(data, size);
  const uint8_t flags = in.Byte();
  vigilfuzz::CAssertLogBudget budget(size, 8);
  camera.Serve(in.Rest());
  if (flags & 1) {
    vigilfuzz::CStreamOnce<COrvel2H264Receiver> r;
    r.SetApproModel2((flags & 8) != 0);
    r.SetSuperModel((flags & 16) != 0);
    if (r.Connect(0, 1, "127.0.0.1", "YWRtaW46c2VjcmV0", camera.Port(), 1, 64, TakeFrame, nullptr)) r.WaitEnded();
    r.Disconnect();
  } else {
    vigilfuzz::CStreamOnce<COrvel2Mpeg4Receiver> r;
    r.SetParsingACSHeader((flags & 2) != 0);
    r.SetApproModel((flags & 4) != 0);
    r.SetApproModel2((flags & 8) != 0);
    r.SetSuperModel((flags & 16) != 0);
    r.SetLongRecvTime((flags & 32) != 0);
    r.SetH264Series((flags >> 6) & 1);
    if (r.Connect(0, 2, "127.0.0.1", "", camera.Port(), 1, 16, TakeFrame, nullptr)) r.WaitEnded();
    r.Disconnect();
  }
  camera.Wait();
  return 0;
}
