#include "IPCamNAS/Panasonic/PanasonicHttpReceivers.h"

#include <cstdio>
#include <cstring>

#include "IPCamNAS/CamKit/CamKeyValue.h"
#include "IPCamNAS/CamKit/CamText.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"

namespace {

constexpr int kHeadLimit = 2048;
// What the camera writes between two pictures (bare line feeds).
const char kSeparator[] = "\n--myboundary\nContent-type: image/jpeg\n\n";
constexpr int kSeparatorLength = sizeof(kSeparator) - 1;
static_assert(kSeparatorLength == 40, "MJPEG separator");
const char kAudioType[] = "audio/g726-mixed";

}  // namespace

CPanasonicPushReceiver::CPanasonicPushReceiver()
    : CCamStreamReceiver(kPanasonicMaxBuffer, kPanasonicMaxBuffer), m_fn(nullptr), m_context(nullptr) {}

BOOL CPanasonicPushReceiver::Connect(int modelIndex, const char* hostIP, const char* base64Auth, long port,
                                     long channel, long bufferSize, fnDataCallback fn, void* context) {
  if (bufferSize <= 0 || !TakeSettings(modelIndex, hostIP, base64Auth, port, channel, bufferSize)) return FALSE;
  m_fn = fn;
  m_context = context;
  m_bufferSize = m_buffer.Size();
  return Launch();
}

// ---- MJPEG -----------------------------------------------------------------

CPanasonicMjpgReceiver::CPanasonicMjpgReceiver() : m_iFrameRate(30), m_bSupportFrameRate(FALSE) {
  m_sResolution[0] = m_sQuality[0] = '\0';
}

CPanasonicMjpgReceiver::~CPanasonicMjpgReceiver() { Stop(); }

void CPanasonicMjpgReceiver::SetParameters(const char* sResolution, const char* sQuality, int iFrameRate,
                                           BOOL bSupportFrameRate) {
  snprintf(m_sResolution, sizeof(m_sResolution), "%s", sResolution != nullptr ? sResolution : "");
  snprintf(m_sQuality, sizeof(m_sQuality), "%s", sQuality != nullptr ? sQuality : "");
  m_iFrameRate = iFrameRate;
  m_bSupportFrameRate = bSupportFrameRate;
}

bool CPanasonicMjpgReceiver::Grow() {
  const long long doubled = 2LL * m_buffer.Size();
  if (doubled > kPanasonicMaxBuffer || !m_buffer.Enlarge(static_cast<int>(doubled), TRUE)) return false;
  m_bufferSize = m_buffer.Size();
  return true;
}

void CPanasonicMjpgReceiver::RunStream() {
  QvString rate;
  if (m_bSupportFrameRate == TRUE) rate.Format("&Framerate=%d", m_iFrameRate);
  const QvString target =
      QvString().Format("/nphMotionJpeg?Resolution=%s&Quality=%s%s", CamPercentEncode(m_sResolution).c_str(),
                        CamPercentEncode(m_sQuality).c_str(), rate.c_str());
  try {
    // The camera ends its lines with bare line feeds: a camera that sends
    // CR LF never completes the head and the stream idles.
    if (!OpenStream(Request(target), "\n\n", kHeadLimit)) return;
    m_reader.ReadUntil("\n\n", kHeadLimit, nullptr);  // the first part's head
    long held = 0;                                    // bytes of the current picture (and any read beyond it)
    for (;;) {
      if (StopPending()) return;
      if (held == m_buffer.Size() && !Grow()) {
        QV_ASSERT_FAILF("Panasonic MJPEG picture over %u bytes", kPanasonicMaxBuffer);
        return;
      }
      long from = held > kSeparatorLength - 1 ? held - (kSeparatorLength - 1) : 0;
      held += m_reader.ReadSome(m_buffer.Data() + held, static_cast<int>(m_buffer.Size() - held));
      for (;;) {
        BYTE* data = m_buffer.Data();
        const void* hit = memmem(data + from, static_cast<size_t>(held - from), kSeparator, kSeparatorLength);
        if (hit == nullptr) break;
        const long length = static_cast<const BYTE*>(hit) - data;
        if (m_fn != nullptr) m_fn(data, static_cast<int>(length), FALSE, GetMsCount(), m_context);
        const long rest = length + kSeparatorLength;
        memmove(data, data + rest, static_cast<size_t>(held - rest));
        held -= rest;
        from = 0;
        if (StopPending()) return;
      }
    }
  } catch (int) {
    // A failed, closed or silent stream ends here; the monitor reconnects.
  }
}

// ---- audio -----------------------------------------------------------------

CPanasonicAudioReceiver::CPanasonicAudioReceiver() = default;

CPanasonicAudioReceiver::~CPanasonicAudioReceiver() { Stop(); }

void CPanasonicAudioReceiver::RunStream() {
  static const CamKvSyntax kType{" ", '\0', " \r\n;"};
  try {
    if (!OpenStream(Request("/nphAudio?Mode=Mixed"), "\r\n\r\n", kHeadLimit)) return;
    for (;;) {
      if (StopPending()) return;
      // The end of the last part and the boundary line.
      m_reader.ReadUntil("\r\n", kHeadLimit, nullptr);
      m_reader.ReadUntil("\r\n", kHeadLimit, nullptr);
      QvString head;
      for (;;) {
        QvString line;
        m_reader.ReadUntil("\r\n", kHeadLimit, &line);
        head += line;
        char type[32] = "";
        if (CamKvString(line.c_str(), "Content-type:", type, sizeof(type), kType) && strcmp(type, kAudioType) == 0) {
          break;
        }
        if (head.size() >= static_cast<size_t>(kHeadLimit)) throw SOCK_ERR_LIMIT;
      }
      // The rest of the part head, up to its empty line.
      for (;;) {
        QvString line;
        m_reader.ReadUntil("\r\n", kHeadLimit, &line);
        if (line == "\r\n") break;
        head += line;
        if (head.size() >= static_cast<size_t>(kHeadLimit)) throw SOCK_ERR_LIMIT;
      }
      int length = -1;
      if (!CamKvSigned(head.c_str(), "Content-Length:", length, kType) || length < 0) {
        QV_ASSERT_FAILF("Panasonic audio part without a length");
        return;
      }
      if (length == 0) continue;
      if (static_cast<uint32_t>(length) > kPanasonicMaxBuffer) {
        SkipPayload(static_cast<uint32_t>(length));
        continue;
      }
      if (!EnlargeBuffer(length)) return;
      m_bufferSize = m_buffer.Size();
      m_reader.ReadExact(m_buffer.Data(), length);
      if (m_fn != nullptr) m_fn(m_buffer.Data(), length, TRUE, GetMsCount(), m_context);
    }
  } catch (int) {
    // A failed, closed or silent stream ends here.
  }
}
