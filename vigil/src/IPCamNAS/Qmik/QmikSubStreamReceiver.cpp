#include "IPCamNAS/Qmik/QmikSubStreamReceiver.h"

#include "IPCamNAS/CamKit/CamRequest.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"

namespace {
constexpr DWORD kTickMs = 50;
constexpr DWORD kFailurePauseMs = 1000;
}  // namespace

CQmikSubStreamReceiver::CQmikSubStreamReceiver() : CCamStreamReceiver(kCamCap4MiB) {}

CQmikSubStreamReceiver::~CQmikSubStreamReceiver() { Stop(); }

BOOL CQmikSubStreamReceiver::Connect(int modelIndex, const char* hostIP, const char* base64Auth, long port,
                                     long channel, long bufferSize, unsigned iCIFFrameRate, unsigned iQCIFFrameRate,
                                     fnDataCallback fnCIFDataCallback, fnDataCallback fnQCIFDataCallback,
                                     LPVOID context) {
  if (bufferSize <= 0 || !TakeSettings(modelIndex, hostIP, base64Auth, port, channel, bufferSize)) return FALSE;
  m_iCIFFrameRate = iCIFFrameRate;
  m_iQCIFFrameRate = iQCIFFrameRate;
  m_fnCIFDataCallback = fnCIFDataCallback;
  m_fnQCIFDataCallback = fnQCIFDataCallback;
  m_context = context;
  return Launch();
}

bool CQmikSubStreamReceiver::Fetch(const QvString& request, int* start, int* length) {
  bool ok = false;
  try {
    m_socket.SetRecvTimeout(CamTiming().recvMs);
    m_reader.Reset();
    CCamExchangeDeadline deadline(m_socket, 0);
    m_socket.SendStr(request);
    BYTE* buffer = m_buffer.Data();
    const int size = m_buffer.Size();
    int soi = 0;
    for (int i = 0; i < size; ++i) {
      m_reader.ReadExact(buffer + i, 1);
      if (i < 1 || buffer[i - 1] != 0xFF) continue;
      if (buffer[i] == 0xD8) soi = i - 1;
      if (buffer[i] == 0xD9) {
        *start = soi;
        *length = i + 1 - soi;
        ok = true;
        break;
      }
    }
  } catch (int) {
    ok = false;
  }
  CloseGuarded();
  return ok;
}

void CQmikSubStreamReceiver::RunStream() {
  if (m_iCIFFrameRate == 0 || m_iCIFFrameRate > 10) {
    QV_ASSERT_FAILF("Qmik CIF rate %u", m_iCIFFrameRate);
    m_iCIFFrameRate = 5;
  }
  if (m_iQCIFFrameRate == 0 || m_iQCIFFrameRate > 5) {
    QV_ASSERT_FAILF("Qmik QCIF rate %u", m_iQCIFFrameRate);
    m_iQCIFFrameRate = 3;
  }
  const DWORD cifGap = 1000 / m_iCIFFrameRate;
  const DWORD qcifGap = 1000 / m_iQCIFFrameRate;
  const QvString request = Request("/jpg/image.jpg");
  while (!StopPending()) {
    const DWORD now = GetMsCount();
    const DWORD cifSince = now - m_dwLastCIFFrameTime;
    const DWORD qcifSince = now - m_dwLastQCIFFrameTime;
    if (cifSince <= cifGap && qcifSince <= qcifGap) {
      if (WaitStop(kTickMs)) return;
      continue;
    }
    if (!OpenGuarded(m_HostIP, static_cast<DWORD>(m_Port), CamTiming().connectMs)) {
      // A camera that refuses at once must not spin the thread.
      if (WaitStop(kTickMs)) return;
      continue;
    }
    int start = 0, length = 0;
    if (!Fetch(request, &start, &length)) {
      if (WaitStop(kFailurePauseMs)) return;
      continue;
    }
    BYTE* picture = m_buffer.Data() + start;
    if (m_fnCIFDataCallback != nullptr && cifSince > cifGap) {
      m_dwLastCIFFrameTime = now;
      m_fnCIFDataCallback(picture, length, FALSE, GetMsCount(), m_context);
    }
    if (m_fnQCIFDataCallback != nullptr && qcifSince > qcifGap) {
      m_dwLastQCIFFrameTime = now;
      m_fnQCIFDataCallback(picture, length, FALSE, GetMsCount(), m_context);
    }
    if (WaitStop(kTickMs)) return;
  }
}
