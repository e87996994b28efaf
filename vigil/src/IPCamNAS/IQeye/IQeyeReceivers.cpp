/*
 * Runs the two background workers for an IQeye camera. The stream worker opens a multipart JPEG
 * request and, for each JPEG part, first turns the trigger in its head into motion reports and
 * then hands the picture to the data callback. The poll worker fetches one page for the inputs and
 * one for the outputs and reports them as two bit masks. Connect and Create store their settings
 * before they start a worker, and each callback pointer is loaded into a local before it is tested
 * and called.
 */
#include "IPCamNAS/IQeye/IQeyeReceivers.h"

#include <cstring>

#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/CamKit/CamMultipart.h"
#include "IPCamNAS/CamKit/CamText.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "IPCamNAS/IQeye/IQeyeIPCam.h"
#include "IPCamNAS/IQeye/IQeyeIPCamInfo.h"
#include "base/HeaderOptions.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"

namespace {
constexpr int kHeadLimit = 2048;
// A part without the trigger ends motion only this long after the last
// motion part.
constexpr DWORD kMotionHoldMs = 500;
}  // namespace

CIQeyeMjpgReceiver::CIQeyeMjpgReceiver() : CCamStreamReceiver(kIQeyeMaxPicture) {}

// The worker runs this class's RunStream and uses its members, so it is stopped here, before they
// are destroyed.
CIQeyeMjpgReceiver::~CIQeyeMjpgReceiver() { Stop(); }

BOOL CIQeyeMjpgReceiver::Connect(int modelIndex, const char* hostIP, const char* base64Auth, long port, long channel,
                                 long bufferSize, fnDataCallback fn, void* context, fnMotionCallback motion, long id) {
  if (!TakeSettings(modelIndex, hostIP, base64Auth, port, channel, bufferSize)) return FALSE;
  m_fn = fn;
  m_context = context;
  m_fnMotion = motion;
  m_ID = id;
  // Reset before Launch, as the worker uses both fields without a lock; a new connection thus
  // starts with motion off.
  m_bMotionStatus = FALSE;
  m_dMotionStartTime = 0;
  return Launch();
}

void CIQeyeMjpgReceiver::RunStream() {
  try {
    if (!OpenStream(Request("/now.jpg?snap=spush&pragma=trigger"))) return;
    CCamMultipartReader parts(m_reader);
    CamPartHead head;
    while (!StopPending()) {
      parts.ReadPartOfType("image/jpeg", kHeadLimit, &head);
      const fnMotionCallback motion = m_fnMotion;
      if (motion != nullptr) {
        QvString trigger;
        GetOptionAsString(head.text.c_str(), "Pragma: trigger=", trigger);
        BOOL state = m_bMotionStatus;
        // A prefix match, so longer words that begin with "motion" count too; a missing trigger
        // counts as a part without motion.
        if (trigger.compare(0, 6, "motion") == 0) {
          state = TRUE;
          m_dMotionStartTime = GetMsCount();
        } else if (state && GetMsCount() - m_dMotionStartTime > kMotionHoldMs) {
          // With the last motion part at 10000 ms, a part at 10500 keeps motion on and one at
          // 10501 ends it.
          state = FALSE;
        }
        // Only a change is reported, ahead of the picture of the same part.
        if (state != m_bMotionStatus) {
          motion(m_ID, state);
          m_bMotionStatus = state;
        }
      }
      if (head.contentLength <= 0) {
        QV_ASSERT_FAILF("IQeye JPEG part without a usable length");
        return;
      }
      const int length = head.contentLength;
      if (!ReadPayload(static_cast<uint32_t>(length))) continue;
      fnDataCallback fn = m_fn;
      if (fn != nullptr) fn(m_buffer.Data(), length, FALSE, GetMsCount(), m_context);
      if (WaitStop(CamTiming().pictureGapMs)) return;
    }
  } catch (int) {
    // A failed, closed or silent stream ends here; the monitor reconnects.
  }
}

CIQeyeIOHandler::CIQeyeIOHandler() : m_Port(80), m_InputNum(0), m_OutputNum(0) { m_sAddr[0] = m_sBase64Auth[0] = '\0'; }

CIQeyeIOHandler::~CIQeyeIOHandler() { Stop(); }

void CIQeyeIOHandler::RegisterIOStatusCallBack(fnIOStatusCallBackProc fn, void* context) {
  m_IOStatusFunc = fn;
  m_IOStatusContext = context;
}

void CIQeyeIOHandler::SetAddress(const char* host) { CamCopySetting(m_sAddr, sizeof(m_sAddr), host); }

void CIQeyeIOHandler::SetBase64Auth(const char* auth) { CamCopySetting(m_sBase64Auth, sizeof(m_sBase64Auth), auth); }

BOOL CIQeyeIOHandler::Create(int inputNum, int outputNum) {
  // A running worker reads both counts, so they are not changed under it.
  if (inputNum <= 0 || ThreadExists()) return FALSE;
  m_InputNum = inputNum;
  m_OutputNum = outputNum;
  SetFirstPoll(0, CamTiming().ioPollMs);
  return Start();
}

DWORD CIQeyeIOHandler::PinMask(const char* reply, int count) {
  char value[32] = "";
  if (!IQeyeGetOptionsAsString1(reply, "<xmp>", value, sizeof(value))) return 0;
  if (strcmp(value, "Closed") != 0 && strcmp(value, "CLOSED") != 0) return 0;
  DWORD mask = 0;
  // One value stands for all pins: "Closed" with a count of 4 gives 0x0F. Bits past 31 are left
  // out, as shifting a 32-bit value that far is undefined.
  for (int i = 0; i < count && i < 32; ++i) mask |= 1u << i;
  return mask;
}

// Returns the wait until the next poll: the normal period, or the back-off after a failed read.
DWORD CIQeyeIOHandler::Poll() {
  const CamHttpTarget cam{m_sAddr, static_cast<long>(m_Port), m_sBase64Auth};
  char reply[2048] = "";
  if (!CamHttpRead(cam, "/get.oid?1.3.15", reply, sizeof(reply), CamTiming().recvMs)) return CamTiming().ioBackoffMs;
  const DWORD in = PinMask(reply, m_InputNum);
  // Both masks or none: a camera without outputs is never reported.
  if (m_OutputNum <= 0) return CamTiming().ioPollMs;
  // Both reads share this buffer; it is emptied so that no input page text is left to be parsed as
  // the output's.
  reply[0] = '\0';
  if (!CamHttpRead(cam, "/get.oid?1.3.5.1", reply, sizeof(reply), CamTiming().recvMs)) return CamTiming().ioBackoffMs;
  const fnIOStatusCallBackProc fn = m_IOStatusFunc;
  if (fn != nullptr) fn(in, PinMask(reply, m_OutputNum), m_IOStatusContext, UPDATE_DI_DO);
  return CamTiming().ioPollMs;
}

BOOL IQeyeGetOptionsAsString1(const char* text, const char* key, char* value, int valueSize) {
  return IQeyeGetOptionsAsString(text, key, value, valueSize);
}

BOOL IQeyeGetOptionsAsInt1(const char* text, const char* key, int& value) {
  return IQeyeGetOptionsAsInt(text, key, value);
}
