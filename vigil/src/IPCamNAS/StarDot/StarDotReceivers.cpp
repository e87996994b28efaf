/*
 * Pulls live video out of the camera's endless HTTP multipart replies and derives a motion on/off
 * state from marks inside the same data. Connect stores the settings and callbacks and launches a
 * worker, which runs RunStream until a stop or a final failure. The MJPEG side relies on part
 * lengths and reconnects; the H.264 side searches the raw bytes for boundaries and gives up at the
 * first error. Both call Marked when they find a flagged block and Settle when a unit is complete.
 * Stream errors travel as thrown ints, caught in RunStream.
 */
#include "IPCamNAS/StarDot/StarDotReceivers.h"

#include <cstring>

#include "IPCamNAS/CamKit/CamMultipart.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/HeaderOptions.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"

namespace {

constexpr int kHeadLimit = 2048;
constexpr int kAttempts = 5;
constexpr DWORD kRetryMs = 50;
constexpr DWORD kMotionHoldMs = 500;
constexpr int kRead = 2000;
const BYTE kMotionId[16] = {0xBE, 0xD9, 0xB7, 0xE0, 0xF0, 0x60, 0x32, 0xA1,
                            0xBB, 0x7E, 0x7D, 0x4C, 0x6D, 0x82, 0xD2, 0x49};

// Only the value 1 counts as set; other non-zero bytes are ignored.
bool AnyOne(const BYTE* flags, int n) {
  for (int i = 0; i < n; ++i)
    if (flags[i] == 1) return true;
  return false;
}

}  // namespace

// A mark counts for one unit, since m_marked is cleared here. With the last mark at 1000 ms, a
// unit settled at 1500 still reads as motion and one at 1501 switches it off. The change comes
// only with a finished unit, so a stalled stream keeps the old state.
void CStarDotMotion::Settle(DWORD now, fnMotionCallback fn, long id) {
  BOOL status = m_last;
  if (m_marked) {
    status = TRUE;
  } else if (status && now - m_start > kMotionHoldMs) {
    status = FALSE;
    m_start = now;
  }
  m_marked = false;
  // m_last moves only together with a report, so a change is told once, and without a callback the
  // state stays off.
  if (fn != nullptr && status != m_last) {
    fn(id, status);
    m_last = status;
  }
}

CStarDotMjpegReceiver::CStarDotMjpegReceiver() : CCamStreamReceiver(kCamCap8M) {}
// Stops the worker while the object is still whole: RunStream and the callback fields belong to
// this class and are gone by the time the base destructor runs.
CStarDotMjpegReceiver::~CStarDotMjpegReceiver() { Stop(); }

BOOL CStarDotMjpegReceiver::Connect(const char* hostIP, const char* base64Auth, long port, long channel,
                                    long bufferSize, fnDataCallback fn, LPVOID context, fnMotionCallback fnMotion,
                                    long ID, long framerate, BOOL) {
  // The fields below are set before Launch because the worker reads them as soon as it runs.
  if (bufferSize <= 0 || !TakeSettings(-1, hostIP, base64Auth, port, channel, bufferSize)) return FALSE;
  m_fn = fn;
  m_context = context;
  m_fnMotion = fnMotion;
  m_ID = ID;
  m_iFramerate = framerate;
  return Launch();
}

// Channels count from 1 here and from 0 in the request: channel 1 at rate 5 asks for
// "/nph-mjpeg.cgi?0&fps=5". A negative rate leaves the fps field out.
QvString CStarDotMjpegReceiver::BuildRequest() const {
  QvString target;
  if (m_iFramerate >= 0) target.Format("/nph-mjpeg.cgi?%ld&fps=%ld", m_Channel - 1, m_iFramerate);
  else target.Format("/nph-mjpeg.cgi?%ld", m_Channel - 1);
  return Request(target);
}

void CStarDotMjpegReceiver::RunStream() {
  if (m_Channel <= 0) return;
  const QvString request = BuildRequest();
  int failures = 0;
  while (!StopPending()) {
    if (OpenGuarded(m_HostIP, static_cast<DWORD>(m_Port), CamTiming().connectMs)) {
      try {
        m_socket.SetRecvTimeout(CamTiming().recvMs);
        m_reader.Reset();
        m_socket.SendStr(request);
        // ReadParts gets the counter by reference and zeroes it with each picture handed on. A
        // camera that accepts connections but sends no picture therefore still uses up its five
        // attempts.
        ReadParts(failures);
        return;  // a stop is pending
      } catch (int) {
        // The attempt failed; counted below.
      }
      CloseGuarded();
    }
    if (++failures >= kAttempts || WaitStop(kRetryMs)) return;
  }
}

void CStarDotMjpegReceiver::ReadParts(int& failures) {
  CCamMultipartReader parts(m_reader);
  while (!StopPending()) {
    CamPartHead head;
    parts.ReadPartOfType("image/jpeg", kHeadLimit, &head);
    // Without a length the next part cannot be found.
    if (head.contentLength < 0) throw SOCK_ERR_LIMIT;
    const int length = head.contentLength;
    const bool kept = ReadPayload(static_cast<uint32_t>(length));
    const DWORD now = GetMsCount();
    // A dropped part skips the motion step too, so it neither sets nor clears the state.
    if (!kept) continue;
    const BYTE* data = m_buffer.Data();
    // The segment needs 40 bytes from its marker: 2 marker, 2 length, 4 tag and 32 flags. The
    // bound keeps all of these reads inside the part, and parts of 40 bytes or fewer are not
    // searched.
    for (int at = 0; at < length - 40; ++at) {
      if (data[at] == 0xFF && data[at + 1] == 0xEA && memcmp(data + at + 4, "SDM0", 4) == 0) {
        if (AnyOne(data + at + 8, 32)) m_motion.Marked(now);
        break;
      }
    }
    if (length < 2 || data[0] != 0xFF || data[1] != 0xD8) QV_ASSERT_FAILF("StarDot part is no JPEG");
    if (m_fn != nullptr && length > 0) {
      failures = 0;
      m_fn(m_buffer.Data(), length, FALSE, GetMsCount(), m_context);
    }
    // Settled after the picture callback, so a motion change is reported after the picture that
    // carries it.
    m_motion.Settle(now, m_fnMotion, m_ID);
  }
}

CStarDotH264Receiver::CStarDotH264Receiver() : CCamStreamReceiver(kCamCap8M) {}
CStarDotH264Receiver::~CStarDotH264Receiver() { Stop(); }

BOOL CStarDotH264Receiver::Connect(const char* hostIP, const char* base64Auth, long port, long channel, long bufferSize,
                                   fnDataCallback fn, LPVOID context, fnMotionCallback fnMotion, long ID, BOOL) {
  if (bufferSize < kRead || !TakeSettings(-1, hostIP, base64Auth, port, channel, bufferSize)) return FALSE;
  m_fn = fn;
  m_context = context;
  m_fnMotion = fnMotion;
  m_ID = ID;
  return Launch();
}

void CStarDotH264Receiver::RunStream() {
  if (m_Channel <= 0) return;
  try {
    if (!OpenGuarded(m_HostIP, static_cast<DWORD>(m_Port), CamTiming().connectMs)) return;
    m_socket.SetRecvTimeout(CamTiming().recvMs);
    m_reader.Reset();
    m_socket.SendStr(Request("/nph-h264.cgi?multipart=1"));
    CCamMultipartReader parts(m_reader);
    CamPartHead head;
    // Skips part heads until one announces the inner multipart stream. From there on the bytes are
    // read raw and CCamMultipartReader is no longer used.
    do {
      parts.ReadPartHead(kHeadLimit, &head);
    } while (head.contentType != "multipart/x-mixed-replace");
    int carried = 0;
    // The header lines of a part may end in a later read than its boundary.
    bool inHead = false;
    while (!StopPending()) {
      // The carried bytes must survive the enlargement, as the next read is appended behind them.
      if (!m_buffer.Enlarge(carried + kRead, TRUE)) return;
      BYTE* buf = m_buffer.Data();
      m_reader.ReadExact(buf + carried, kRead);
      const int total = carried + kRead;
      int move = 0;
      // Steps back 20 bytes so that a boundary prefix or blank line cut by the previous read is
      // seen whole: with 3000 bytes carried the search starts at 2980.
      for (int i = carried > 20 ? carried - 20 : 0; i < total; ++i) {
        if (i < total - 7 && memcmp(buf + i, "--H264_", 7) == 0) {
          // A boundary at index 0 has no part in front of it, so there is nothing to deliver or
          // settle. It can be met again there when few bytes were carried.
          if (i > 0) {
            if (m_fn != nullptr && carried > 0 && i > move) {
              static const BYTE kSei[5] = {0, 0, 0, 1, 6};
              if (!(i - move >= 5 && memcmp(buf + move, kSei, 5) == 0))
                m_fn(buf + move, i - move, FALSE, GetMsCount(), m_context);
              // Advances for SEI parts as well, which discards them with the delivered ones.
              move = i;
            }
            m_motion.Settle(GetMsCount(), m_fnMotion, m_ID);
          }
          inHead = true;
        }
        // Tested only inside a head, because picture data may contain the same four bytes.
        if (inHead && i < total - 4 && memcmp(buf + i, "\r\n\r\n", 4) == 0) {
          move = i + 4;
          inHead = false;
        }
        if (i < total - 48 && memcmp(buf + i, kMotionId, 16) == 0 && AnyOne(buf + i + 16, 32))
          m_motion.Marked(GetMsCount());
      }
      // Moves the unfinished part to the front: with 2000 bytes held and move at 1200, 800 are
      // carried. With move at 0 everything stays and the buffer grows by the next read.
      if (move > 0) memmove(buf, buf + move, static_cast<size_t>(total - move));
      carried = total - move;
      // A part that would grow past the cap cannot be kept whole.
      if (carried + kRead > static_cast<int>(kCamCap8M)) {
        QV_ASSERT_FAILF("StarDot H.264 part over %u bytes", kCamCap8M);
        return;
      }
    }
  } catch (int) {
    // A failed, closed or silent stream ends here; the monitor reconnects.
  }
}
