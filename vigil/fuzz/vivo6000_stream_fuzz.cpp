// A 6000-series camera's media channel as the client's worker reads it:
// 5-byte packet headers, the 20-byte frame header of whole and first
// packets (stream type, picture type, input and output bits, time, user
// data with its motion windows), continuation packets reassembled into
// frames, and audio frames. The camera is the input.
//
// Input: a flags byte (bit 0: the stream was asked for as MJPEG, else
// MPEG-4), then every byte the camera sends on the channel.
#include <string>

#include "FuzzSupport.h"
#include "IPCamNAS/Vivotek/Vivo6000Client.h"
#include "base/SocketHelper_linux.h"

namespace {

void TakeFrame(BYTE* data, int length, BOOL, LPVOID) {
  // Touch every byte handed over: a delivery past its buffer shows.
  volatile BYTE sum = 0;
  for (int i = 0; i < length; ++i) sum = static_cast<BYTE>(sum + data[i]);
}
void TakeIO(DWORD, DWORD, LPVOID, UPDATE_IO_STATUS) {}
void TakeMotion(long, BOOL) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 200000) return 0;
  vigilfuzz::CFuzzInput in(data, size);
  const uint8_t flags = in.Byte();
  vigilfuzz::CReplySocket camera(in.Rest());
  CSocketHelper channel(false);
  if (!camera.GiveTo(channel)) return 0;
  CVivo6000Client client;
  client.RegisterDataCallBack(TakeFrame, nullptr);
  client.RegisterIOCallBack(TakeIO, nullptr);
  client.RegisterMotionCallBack(TakeMotion, 0);
  client.SetCompressType((flags & 1) ? COMPRESS_MJPEG : COMPRESS_MPEG4);
  try {
    BOOL delivered = FALSE;
    while (client.ReceivePacket(channel, delivered)) {
    }
  } catch (int) {
    // The camera closed: the worker stalls.
  }
  channel.Close();
  return 0;
}
