// An Orvel2 camera's "/config/notify_stream.cgi" text as the event readers
// take it: the reply head, then lines ("md1=on", "mdetecting=off",
// "input2=on", "output1=on", ...) joined across reads, evaluated by whole
// lines for motion (one window or four) and for the input and output words.
// The camera is the input, on loopback; one session each.
//
// Input: a byte choosing the reader (0 motion, one window; 1 motion, four
// windows; 2 input and output handler), then every byte the camera sends.
#include <string>

#include "CamFuzz.h"
#include "FuzzSupport.h"
#include "IPCamNAS/Orvel2/Orvel2EventReceiver.h"

namespace {

void TakeIO(DWORD, DWORD, LPVOID, UPDATE_IO_STATUS) {}
void TakeMotion(long, BOOL) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 200000) return 0;
  static CCamTimingOverride timing(vigilfuzz::FuzzCamTimings());
  static vigilfuzz::CLoopbackServer camera;
  vigilfuzz::CFuzzInput in(data, size);
  const uint8_t choice = in.Byte() % 3;
  vigilfuzz::CAssertLogBudget budget(size, 8);
  camera.Serve(in.Rest());
  // The readers reconnect by themselves: the session is over once the
  // reader closed its connection, which the camera's Wait sees.
  if (choice < 2) {
    COrvel2MDReceiver r;
    if (choice == 1) r.RegisterVivoMDReceiver();
    if (r.Connect(0, "127.0.0.1", "YWRtaW46c2VjcmV0", camera.Port(), 1, TakeMotion, 7)) camera.Wait();
    r.Disconnect();
  } else {
    COrvel2IOHandler2 r;
    r.SetAddress("127.0.0.1");
    r.SetPort(camera.Port());
    r.SetBase64Auth("");
    r.RegisterIOStatusCallBack(TakeIO, nullptr);
    r.SetMotionStatusCallBack(TakeMotion, 7);
    if (r.Create(4, 4)) camera.Wait();
    r.Release();
  }
  camera.Wait();
  return 0;
}
