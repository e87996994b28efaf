/*
 * Feeds two callbacks from a single connection to the camera's thumbnail stream. Connect stores
 * the rate and both callbacks before it launches the worker, and RunStream then reads one JPEG per
 * part and thins the pictures out for the second callback by counting.
 */
#include "IPCamNAS/StarDot/StarDotSubStreamReceiver.h"

#include "IPCamNAS/CamKit/CamMultipart.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"

namespace {
constexpr int kSubStreamHeadLimit = 2048;
}  // namespace

CStarDotSubStreamReceiver::CStarDotSubStreamReceiver() : CCamStreamReceiver(kCamCap8M) {}
CStarDotSubStreamReceiver::~CStarDotSubStreamReceiver() { Stop(); }

BOOL CStarDotSubStreamReceiver::Connect(int iFrameRate, const char* hostIP, const char* base64Auth, long port,
                                        long channel, long bufferSize, fnDataCallback min_fn, fnDataCallback low_fn,
                                        LPVOID context) {
  if (bufferSize <= 0 || !TakeSettings(-1, hostIP, base64Auth, port, channel, bufferSize)) return FALSE;
  m_iFrameRate = iFrameRate;
  m_min_fn = min_fn;
  m_low_fn = low_fn;
  m_context = context;
  return Launch();
}

void CStarDotSubStreamReceiver::RunStream() {
  QvString target;
  // The request names no input, so the channel given to Connect does not affect which thumbnails
  // arrive.
  target.Format("/nph-mjpeg.cgi?thumb&fps=%d", m_iFrameRate);
  try {
    if (!OpenStream(Request(target), "\r\n\r\n", kSubStreamHeadLimit)) return;
    CCamMultipartReader parts(m_reader);
    unsigned lowCount = 0;
    while (!StopPending()) {
      CamPartHead head;
      parts.ReadPartOfType("image/jpeg", kSubStreamHeadLimit, &head);
      if (head.contentLength < 0) return;
      const int length = head.contentLength;
      // Dropped and empty parts leave before the counter, so they do not shift the one-in-three
      // rhythm.
      if (!ReadPayload(static_cast<uint32_t>(length)) || length <= 0) continue;
      BYTE* data = m_buffer.Data();
      if (length < 2 || data[0] != 0xFF || data[1] != 0xD8) QV_ASSERT_FAILF("StarDot thumbnail is no JPEG");
      // Both callbacks get the same memory, which the next part overwrites.
      if (m_min_fn != nullptr) m_min_fn(data, length, FALSE, GetMsCount(), m_context);
      if (m_low_fn != nullptr) {
        // At 3 pictures a second this gives the low stream 1 a second. The count starts at 0 with
        // each run, so the first picture goes to both.
        if (lowCount % 3 == 0) m_low_fn(data, length, FALSE, GetMsCount(), m_context);
        ++lowCount;
      }
    }
  } catch (int) {
    // A failed, closed or silent stream ends here.
  }
}
