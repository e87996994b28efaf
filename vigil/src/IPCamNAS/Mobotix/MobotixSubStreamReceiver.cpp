#include "IPCamNAS/Mobotix/MobotixSubStreamReceiver.h"

#include <cstdio>
#include <cstring>

#include "base/utils_text.h"

namespace {

constexpr int kReadBlock = 16384;

}  // namespace

CMobotixSubStreamReceiver::CMobotixSubStreamReceiver() : CCamStreamReceiver(kBufferLimit, kCamCap4MiB) {}

CMobotixSubStreamReceiver::~CMobotixSubStreamReceiver() { Disconnect(); }

BOOL CMobotixSubStreamReceiver::Connect(int iFrameRate, const char* hostIP, const char* base64Auth, long port,
                                        long channel, long bufferSize, const char* pImgRes, fnDataCallback fn,
                                        LPVOID context) {
  if (!TakeSettings(-1, hostIP, base64Auth, port, channel, bufferSize)) return FALSE;
  m_iFrameRate = iFrameRate;
  snprintf(m_ImgRes, sizeof(m_ImgRes), "%s", pImgRes != nullptr ? pImgRes : "");
  m_fn = fn;
  m_context = context;
  return Launch();
}

void CMobotixSubStreamReceiver::RunStream() {
  QvString target;
  target.Format("/control/faststream.jpg?stream=full&preview&previewsize=%s&fps=%d&needlength", m_ImgRes, m_iFrameRate);
  try {
    // The answer's head is read with the request; the images follow.
    if (!OpenStream(Request(target))) return;
    int used = 0;
    int start = 0;
    int scan = 0;
    while (!StopPending()) {
      if (used + kReadBlock >= m_buffer.Size()) {
        const long long doubled = 2LL * (m_buffer.Size() > 0 ? m_buffer.Size() : kReadBlock);
        if (doubled > kBufferLimit || !m_buffer.Enlarge(static_cast<int>(doubled), TRUE)) return;
      }
      if (scan == 0) {
        const int n = m_reader.ReadSome(m_buffer.Data() + used, kReadBlock);
        if (n < 1) return;
        // A marker pair split between two reads is found from one byte back.
        scan = used - 1;
        used += n;
      }
      if (scan < 1) scan = 0;
      BYTE* data = m_buffer.Data();
      bool end = false;
      for (; scan < used; ++scan) {
        if (data[scan] != 0xFF || scan + 1 >= used) continue;
        if (data[scan + 1] == 0xD8) start = scan;
        if (data[scan + 1] == 0xD9) {
          end = true;
          break;
        }
      }
      if (end) {
        if (scan > 0 && m_fn != nullptr) m_fn(data + start, scan - start + 2, FALSE, GetMsCount(), m_context);
        scan += 2;
        start = scan;
        continue;
      }
      if (start > 0) {
        memmove(data, data + start, static_cast<size_t>(used - start));
        used -= start;
        start = 0;
      }
      scan = 0;
    }
  } catch (int) {
    // The stream broke: idle until stopped.
  }
}
