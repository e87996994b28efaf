#include "IPCamNAS/Orvel2/Orvel2AcvsReceiver.h"

#include <cstring>

#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/QvAssert.h"

namespace {
// The search keeps bytes until a start code; its buffer may reach 4 MiB.
constexpr long long kSearchLimit = 4194304;
}  // namespace

COrvel2AcvsReceiver::COrvel2AcvsReceiver()
    : COrvel2StreamReceiver(kSearchLimit), m_iProfileID(1), m_bIsApproModel2(FALSE), m_bIsSuperModel(FALSE) {}

BOOL COrvel2AcvsReceiver::Connect(int modelIndex, int profileId, const char* host, const char* base64Auth, long port,
                                  long channel, long bufferSize, fnDataCallback fn, LPVOID context) {
  if (bufferSize <= 0 || !TakeSettings(modelIndex, host, base64Auth, port, channel, bufferSize)) return FALSE;
  m_iProfileID = profileId;
  m_fn = fn;
  m_context = context;
  return Launch();
}

int32_t COrvel2AcvsReceiver::PayloadLength(const BYTE* header) {
  const BYTE* p = header + offsetof(_ORVEL_H264_VideoHeader, ulDataLength);
  const uint32_t v = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                     static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
  return static_cast<int32_t>(v);
}

// ---- MPEG-4 -----------------------------------------------------------------

COrvel2Mpeg4Receiver::COrvel2Mpeg4Receiver()
    : m_bIsApproModel(FALSE),
      m_bIsLongRecvTime(FALSE),
      m_UseACSParsing(FALSE),
      m_iH264Series(0),
      m_bHasB0(FALSE),
      m_LengthBeforeB0(0),
      m_bFirstB0(TRUE),
      m_bDropOtherB0(FALSE),
      m_lastCode(0) {}

COrvel2Mpeg4Receiver::~COrvel2Mpeg4Receiver() { Stop(); }

const char* COrvel2Mpeg4Receiver::HeadEnd() const {
  if (m_bIsSuperModel) return "\r\n\r\n";
  if (m_bIsApproModel) return "Content-type: video/ACVS\r\n\r\n";
  if (m_bIsApproModel2) return "Content-type: image/mpeg4\r\n\r\n";
  return "Content-Type: video/ACVS\r\n\r\n";
}

int COrvel2Mpeg4Receiver::Find_VOSVOP(int length) {
  const BYTE* b = m_buffer.Data();
  if (b == nullptr || length <= 3) return -1;
  if (length > m_buffer.Size()) length = m_buffer.Size();
  for (int i = 0; i < length - 4; ++i) {
    if (b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1 && (b[i + 3] == 0xB6 || b[i + 3] == 0xB0)) return i;
  }
  return -1;
}

bool COrvel2Mpeg4Receiver::AcsFrame() {
  for (;;) {
    m_BufferIndex = 0;
    BYTE found = 0;
    if (!SearchStartCode(0xF5, 0xF5, kSearchLimit, &found)) {
      QV_ASSERT_FAILF("ACVS stream: no header within the buffer limit");
      return false;
    }
    BYTE header[sizeof(_ORVEL_H264_VideoHeader)];
    m_reader.ReadExact(header + 4, sizeof(header) - 4);
    const int32_t length = PayloadLength(header);
    if (length <= 0) {
      QV_ASSERT_FAILF("ACVS stream: header with length %d skipped", static_cast<int>(length));
      continue;
    }
    if (static_cast<uint32_t>(length) > kOrvel2MaxAcvsFrame) {
      QV_ASSERT_FAILF("ACVS stream: frame of %d bytes", static_cast<int>(length));
      return false;
    }
    if (!m_buffer.Enlarge(length, FALSE)) return false;
    m_reader.ReadExact(m_buffer.Data(), length);
    return Deliver(m_fn, m_buffer.Data(), length, FALSE);
  }
}

bool COrvel2Mpeg4Receiver::StartCodeFrame() {
  m_LengthBeforeB0 = 0;
  m_bHasB0 = FALSE;
  const int searches = m_lastCode == 0 ? 2 : 1;
  m_BufferIndex = 0;
  for (BYTE b : {BYTE{0}, BYTE{0}, BYTE{1}, m_lastCode}) {
    if (!PutStreamByte(b, kSearchLimit)) return false;
  }
  for (int i = 0; i < searches; ++i) {
    BYTE found = 0;
    if (!SearchStartCode(0xB0, 0xB6, kSearchLimit, &found)) return false;
    if (found == 0xB0) {
      m_bHasB0 = TRUE;
      m_LengthBeforeB0 = m_bFirstB0 ? m_BufferIndex - 4 : 0;
    }
  }
  m_lastCode = m_buffer.Data()[m_BufferIndex - 1];
  if (m_bHasB0) {
    if (m_bFirstB0) {
      // The first frame keeps the VOS and VOL headers with the first VOP.
      BYTE found = 0;
      if (!SearchStartCode(0xB0, 0xB6, kSearchLimit, &found)) return false;
      m_lastCode = m_buffer.Data()[m_BufferIndex - 1];
      m_bFirstB0 = FALSE;
    } else {
      m_bDropOtherB0 = TRUE;
    }
  }
  if (m_bDropOtherB0 && m_lastCode != 0xB0) {
    m_bDropOtherB0 = FALSE;
    QV_ASSERT_FAILF("ACVS stream: repeated VOS block dropped");
    return true;
  }
  // The next frame's start code (and with the Appro flag the camera's 40
  // trailing bytes) are not part of this frame.
  const int tail = m_bIsApproModel ? 44 : 4;
  const int length = m_BufferIndex - tail - m_LengthBeforeB0;
  if (length <= 0) return true;
  return Deliver(m_fn, m_buffer.Data() + m_LengthBeforeB0, length, FALSE);
}

void COrvel2Mpeg4Receiver::RunStream() {
  m_bFirstB0 = TRUE;
  m_lastCode = 0;
  try {
    QvString target;
    target.Format("/video/ACVS.cgi?profileid=%d", m_iProfileID);
    const DWORD recvMs = m_bIsLongRecvTime ? CamTiming().longRecvMs : CamTiming().recvMs;
    if (!OpenStream(Request(target), HeadEnd(), 2048, recvMs)) return;
    while (!StopPending()) {
      if (!(m_UseACSParsing ? AcsFrame() : StartCodeFrame())) return;
    }
  } catch (int) {
    // A failed read ends the stream; the monitor reconnects the camera.
  }
}

// ---- H.264 ------------------------------------------------------------------

COrvel2H264Receiver::COrvel2H264Receiver() = default;

COrvel2H264Receiver::~COrvel2H264Receiver() { Stop(); }

void COrvel2H264Receiver::RunStream() {
  try {
    QvString target;
    target.Format("/video/ACVS-H264.cgi?profileid=%d", m_iProfileID);
    const char* headEnd = m_bIsSuperModel    ? "\r\n\r\n"
                          : m_bIsApproModel2 ? "Content-type: video/ACVS\r\n\r\n"
                                             : "Content-Type: video/ACVS-H264\r\n\r\n";
    if (!OpenStream(Request(target), headEnd)) return;
    while (!StopPending()) {
      BYTE header[sizeof(_ORVEL_H264_VideoHeader)];
      m_reader.ReadExact(header, sizeof(header));
      const int32_t length = PayloadLength(header);
      if (length < 0 || static_cast<uint32_t>(length) > kOrvel2MaxAcvsFrame) {
        QV_ASSERT_FAILF("ACVS-H264 stream: frame length %d", static_cast<int>(length));
        return;
      }
      if (length == 0) continue;
      if (!m_buffer.Enlarge(length, FALSE)) return;
      m_reader.ReadExact(m_buffer.Data(), length);
      if (!Deliver(m_fn, m_buffer.Data(), length, FALSE)) return;
    }
  } catch (int) {
  }
}
