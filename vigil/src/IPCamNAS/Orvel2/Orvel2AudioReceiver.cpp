#include "IPCamNAS/Orvel2/Orvel2AudioReceiver.h"

#include "IPCamNAS/CamKit/CamTiming.h"
#include "IPCamNAS/Orvel2/Orvel2MjpgReceiver.h"

namespace {
constexpr int kHeaderSize = 40;
}  // namespace

COrvel2AudioReceiver::COrvel2AudioReceiver() : COrvel2StreamReceiver(kOrvel2MaxPicture), m_bByteReverse(FALSE) {}

COrvel2AudioReceiver::~COrvel2AudioReceiver() { Stop(); }

BOOL COrvel2AudioReceiver::Connect(int modelIndex, const char* host, const char* base64Auth, long port, long channel,
                                   long bufferSize, fnDataCallback fn, LPVOID context) {
  if (bufferSize < kHeaderSize || !TakeSettings(modelIndex, host, base64Auth, port, channel, bufferSize)) {
    return FALSE;
  }
  m_fn = fn;
  m_context = context;
  return Launch();
}

void COrvel2AudioReceiver::RunStream() { RunReconnecting(Request("/audio/ACAS.cgi"), CamTiming().retryPauseMs); }

void COrvel2AudioReceiver::ReadSession() {
  while (!StopPending()) {
    BYTE header[kHeaderSize];
    m_reader.ReadExact(header, kHeaderSize);
    const uint32_t length = static_cast<uint32_t>(header[8]) | static_cast<uint32_t>(header[9]) << 8;
    if (length == 0 || !ReadPayload(length)) continue;
    BYTE* data = m_buffer.Data();
    if (m_bByteReverse) {
      for (uint32_t i = 0; i < length; ++i) data[i] = static_cast<BYTE>(data[i] << 4 | data[i] >> 4);
    }
    if (!Deliver(m_fn, data, static_cast<int>(length), TRUE)) return;
  }
}
