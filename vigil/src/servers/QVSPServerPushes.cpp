// The live server's text sessions, its pushes to live viewers and its
// housekeeping.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/Globals.h"
#include "base/QvAssert.h"
#include "base/utils.h"
#include "core/CameraControl.h"
#include "core/DaemonTrace.h"
#include "core/IPCamStatus.h"
#include "servers/QVSPServer.h"

namespace {

EVENT_TYPE RecordingStateEvent(RECORDING_STATUS status) {
  switch (status) {
    case kRECORDING_STATUS_NONE: return RecordingStatus_NoRecord;
    case kRECORDING_STATUS_RECORDING: return RecordingStatus_Recording;
    case kRECORDING_STATUS_MOTION: return RecordingStatus_MotionNoRecord;
    case kRECORDING_STATUS_EVENT: return RecordingStatus_EventNoRecord;
    default: QV_ASSERT_FAILF("recording state %d", static_cast<int>(status)); return RecordingStatus_NoRecord;
  }
}

DWORD LensPositionCode(const QvString& text) {
  if (text == "Ceiling") return 1;
  if (text == "Ground") return 2;
  if (text == "Disable") return 0xFFFFFFFF;
  return 0;  // "Wall" and anything unknown
}

const char* MainFormat(eCompressType type) {
  switch (type) {
    case COMPRESS_MJPEG: return "MJPEG";
    case COMPRESS_MPEG4: return "MPEG4";
    case COMPRESS_H264: return "H264";
    case COMPRESS_MXPEG: return "MXPEG";
    case COMPRESS_NONE: return "";
    default: QV_ASSERT_FAILF("compress type %d", static_cast<int>(type)); return "";
  }
}

}  // namespace

// ---- Text sessions -------------------------------------------------------------

void CQVSPServer::SetTextSessionCaps(int perUser, int total) {
  CQvAutoLock lock(&m_csTextSession);
  m_nTextSessionsPerUser = perUser;
  m_nTextSessions = total;
}

bool CQVSPServer::TextSessionRoomLocked(const QvString& user) const {
  if (static_cast<int>(m_vTextSessions.size()) >= m_nTextSessions) return false;
  int mine = 0;
  for (const CTextSession* s : m_vTextSessions) mine += s->GetUserName() == user ? 1 : 0;
  return mine < m_nTextSessionsPerUser;
}

CTextSession* CQVSPServer::CreateTextSession(DWORD userSessionNo, const QvString& user) {
  CQvAutoLock lock(&m_csTextSession);
  if (!TextSessionRoomLocked(user)) return nullptr;
  CTextSession* s = new CTextSession;
  s->SetSessionNo(userSessionNo);
  s->SetUserName(user);
  s->SetTimings(m_textTimings);
  m_vTextSessions.push_back(s);
  return s;
}

BOOL CQVSPServer::StartTextSession(CTextSession* session, SOCKET connection) {
  CTextSession* failed = nullptr;
  {
    // Held while it starts: a removal either came first or finds it running.
    CQvAutoLock lock(&m_csTextSession);
    auto it = std::find(m_vTextSessions.begin(), m_vTextSessions.end(), session);
    if (it == m_vTextSessions.end()) {
      if (connection != INVALID_SOCKET) close(static_cast<int>(connection));
      return FALSE;
    }
    session->Assign(connection);
    if (session->Create()) return TRUE;
    // Never started, it would count against the caps for good.
    QV_ASSERT_FAILF("text session %u: no thread", static_cast<unsigned>(session->GetSessionNo()));
    failed = *it;
    m_vTextSessions.erase(it);
  }
  RemoveUserSession(failed->GetSessionNo());
  delete failed;
  return FALSE;
}

BOOL CQVSPServer::RemoveTextSession(DWORD dwSessionNo) {
  CTextSession* gone = nullptr;
  {
    CQvAutoLock lock(&m_csTextSession);
    auto it = std::find_if(m_vTextSessions.begin(), m_vTextSessions.end(),
                           [&](CTextSession* s) { return s->GetSessionNo() == dwSessionNo; });
    if (it == m_vTextSessions.end()) return FALSE;
    gone = *it;
    m_vTextSessions.erase(it);
  }
  // Its thread may be blocked on the viewer: never while the list is held.
  delete gone;
  return TRUE;
}

void CQVSPServer::RemoveAllTextSession() {
  std::vector<CTextSession*> all;
  {
    CQvAutoLock lock(&m_csTextSession);
    all.swap(m_vTextSessions);
  }
  for (size_t i = all.size(); i-- > 0;) delete all[i];
}

BOOL CQVSPServer::UpdateIODeviceInfoString(DWORD userSessionNo, QvString& sIODeviceInfo) {
  CQvAutoLock lock(&m_csTextSession);
  for (CTextSession* s : m_vTextSessions) {
    if (s->GetSessionNo() == userSessionNo) {
      s->UpdateIODeviceInfoString(sIODeviceInfo);
      return TRUE;
    }
  }
  return FALSE;
}

int CQVSPServer::GetTextSessionCount() {
  CQvAutoLock lock(&m_csTextSession);
  return static_cast<int>(m_vTextSessions.size());
}

BOOL CQVSPServer::CheckTextSession(DWORD dwSessionNo) {
  CQvAutoLock lock(&m_csTextSession);
  for (CTextSession* s : m_vTextSessions) {
    if (s->GetSessionNo() == dwSessionNo) return TRUE;
  }
  return FALSE;
}

void CQVSPServer::SetTextSessionTimings(const TextSessionTimings& t) {
  CQvAutoLock lock(&m_csTextSession);
  m_textTimings = t;
}

void CQVSPServer::QueueOnAll(const std::function<void(CTextSession*)>& f) {
  CQvAutoLock lock(&m_csTextSession);
  for (CTextSession* s : m_vTextSessions) f(s);
}

void CQVSPServer::HandleTextSession(DWORD dwPosID, DWORD dwCameraID, LPCTSTR sData, int iDisplayTimeout,
                                    BOOL bIsNewTransaction, BOOL bIsCompleteTransaction, BOOL bUseDefault, int iTop,
                                    int iBottom, int iLeft, int iRight, DWORD dwCodepage, LPVOID lpData) {
  CQVSPServer* self = static_cast<CQVSPServer*>(lpData);
  if (!self) return;
  ETextDataForDraw t;
  t.dwPosID = dwPosID;
  t.dwCameraID = dwCameraID;
  t.sData = sData ? sData : "";
  t.iDisplayTimeout = iDisplayTimeout;
  t.bNewTransaction = bIsNewTransaction;
  t.bComplete = bIsCompleteTransaction;
  t.bUseDefaultRect = bUseDefault;
  t.iTop = iTop;
  t.iBottom = iBottom;
  t.iLeft = iLeft;
  t.iRight = iRight;
  t.dwCodepage = dwCodepage;
  self->QueueOnAll([&](CTextSession* s) { s->QueueTransaction(t); });
}

// ---- Pushes --------------------------------------------------------------------

BOOL CQVSPServer::SendEventActionToLiveViewer(EVENT_TYPE eventType, BOOL bEventEnable,
                                              const QvString& sEventCustomizeMsg, DWORD dwDeviceID) {
  QvString text;
  if (eventType >= System_Begin && eventType < System_End) {
    text.Format("EventType:%d\r\nEventEnable:%u\r\n", static_cast<int>(eventType), static_cast<unsigned>(bEventEnable));
  } else {
    text.Format("DeviceID:%u\r\nEventType:%d\r\nEventMsg:%s\r\nEventEnable:%u\r\n", dwDeviceID,
                static_cast<int>(eventType), sEventCustomizeMsg.c_str(), static_cast<unsigned>(bEventEnable));
  }
  QueueOnAll([&](CTextSession* s) { s->PutLiveViewEventAction(text); });
  return TRUE;
}

void CQVSPServer::UpdateCameraRecordingStatus(BOOL bForceUpdate) {
  CQvAutoLock lock(&m_cameraRecordingStatusCS);
  for (int c = 0; c < NUM_OF_IPCAM; ++c) {
    const DWORD id = static_cast<DWORD>(atoi(g_CameraID.Get(c).c_str()));
    const EVENT_TYPE state = RecordingStateEvent(g_RecordingStatus[c].load());
    auto it = m_cameraRecordingStatus.find(id);
    if (it != m_cameraRecordingStatus.end() && it->second == state && bForceUpdate != 1) continue;
    m_cameraRecordingStatus[id] = state;
    SendEventActionToLiveViewer(state, 1, "", id);
  }
}

void CQVSPServer::SendProfileInfoToLiveViewer() {
  DaemonTrace("live server: stream profiles sent");
  QvString text;
  GetProfileString(text);
  QueueOnAll([&](CTextSession* s) { s->UpdateLiveViewProfileInfo(text); });
}

void CQVSPServer::UpdateIMVCameraPosition(DWORD dwCameraID) {
  const DWORD ch = dwCameraID % 10000;
  if (ch >= static_cast<DWORD>(NUM_OF_IPCAM)) {
    QV_ASSERT_FAILF("camera id %u", dwCameraID);
    return;
  }
  DaemonTrace("live server: lens position of camera %u", dwCameraID);
  const DWORD code = LensPositionCode(g_IMVCameraPosition.Get(static_cast<int>(ch)));
  QueueOnAll([&](CTextSession* s) { s->PutIMVCameraPosition(dwCameraID, code); });
}

void CQVSPServer::NotifyManualRecordingChanged(int state) {
  DaemonTrace("live server: manual recording %d", state);
  QueueOnAll([&](CTextSession* s) { s->NotifyManualRecordingChanged(state); });
}

void CQVSPServer::PopupEMap() {
  QueueOnAll([&](CTextSession* s) { s->PopupEMap(); });
}

void CQVSPServer::OnStreamPlayed(int cameraIndex) {
  UpdateCameraRecordingStatus(TRUE);
  if (cameraIndex < 1 || cameraIndex > MAX_NUM_OF_IPCAM) return;
  const int ch = cameraIndex - 1;
  const DWORD id = static_cast<DWORD>(strtoul(g_CameraID.Get(ch).c_str(), nullptr, 10));
  UpdateIMVCameraPosition(id);
  ILiveEventRules* events = EventRules();
  if (!events) return;
  ICameraControl* cams = CameraControl();
  const EVENT_CATEGORY camera = static_cast<EVENT_CATEGORY>(cameraIndex);
  if (events->IsEventEnabled(camera, Event_SignalLost, nullptr, -1)) {
    SendEventActionToLiveViewer(Event_SignalLost, FALSE, "", id);
  }
  if (events->IsEventEnabled(camera, EVENT_ONEDGE_MOTION, nullptr, -1)) {
    const BOOL motion = cams && cams->GetMotionValue(ch);
    SendEventActionToLiveViewer(EVENT_ONEDGE_MOTION, motion ? TRUE : FALSE, "", id);
  }
  QvString module;
  module.Format("Camera %d", cameraIndex);
  if (events->IsEventEnabled(Category_Digital_Input, Digital_Input, module.c_str(), 64)) {
    const DWORD inputs = cams ? cams->GetDIStatus(ch) : 0;
    const BOOL on = (inputs & g_statInfo.g_bDigitalInputPinsEnableStatusForEvent[ch]) != 0;
    SendEventActionToLiveViewer(Digital_Input, on, "", id);
  }
  events->TriggerIOBOXOnScreenNotify(Category_Digital_Input, Digital_Input);
}

void CQVSPServer::GetProfileString(QvString& sProfileInfo) {
  static const char* kNames[3] = {"Original", "Low", "Minimum"};
  static const char* kQuality[3] = {"", "Low", "Low"};
  static const char* kResolution[3] = {"", "CIF", "QCIF"};
  QvString& out = sProfileInfo;
  out.Format("Device-Count: %d\r\n", NUM_OF_IPCAM.load());
  QvString line;
  for (int c = 0; c < NUM_OF_IPCAM; ++c) {
    const int n = (g_systemInfo && g_systemInfo->GetSubstreamingEnable(c)) ? 3 : 1;
    out += line.Format("Profile-Count_%d: %d\r\nDevice-ID_%d: %u\r\n", c, n, c,
                       static_cast<unsigned>(atol(g_CameraID.Get(c).c_str())));
    eCompressType type = COMPRESS_NONE;
    SUB_STREAM_PARAM limits;
    memset(&limits, 0, sizeof(limits));
    ICameraControl* cams = CameraControl();
    const BOOL haveLimits = cams && cams->GetSubStreamParam(c, type, &limits);
    for (int j = 0; j < n; ++j) {
      QvString format = j == 0 ? QvString(MainFormat(type)) : QvString("MJPEG");
      QvString resolution = kResolution[j];
      QvString rate = "0";
      if (haveLimits && j == 1) {
        format = limits.sFormatLow;
        resolution = limits.sResolutionRangeLow;
        rate = limits.sFrameRateRangeLow;
      } else if (haveLimits && j == 2) {
        format = limits.sFormatMin;
        resolution = limits.sResolutionRangeMin;
        rate = limits.sFrameRateRangeMin;
      }
      out += line.Format(
          "Profile-Name_%d_%d: %s\r\nVideo-Format_%d_%d: %s\r\nQuality_%d_%d: %s\r\nResolution_%d_%d: %s\r\n"
          "Frame-Rate_%d_%d: %s\r\nBit-Rate_%d_%d: %d\r\n",
          c, j, kNames[j], c, j, format.c_str(), c, j, kQuality[j], c, j, resolution.c_str(), c, j, rate.c_str(), c, j,
          0);
    }
  }
  out += "\r\n";
}

// ---- Housekeeping -------------------------------------------------------------

void CQVSPServer::Housekeeping() {
  std::vector<StrmSenderRef> reaped;
  CollectDeadSenders(m_dwReapAgeMs, reaped);
  for (const StrmSenderRef& s : reaped) {
    if (!s->IsVersionV2()) continue;
    const DUAL_STREAM_TYPE kind = SubStreamOfProfile(s->GetProfile());
    ICameraControl* cams = CameraControl();
    if (kind != kDUAL_STREAM_NONE && cams) cams->StopDualStreaming(kind, -1);
  }
  StopSenders(reaped);

  // A viewer whose push channel died is logged out with it.
  std::vector<CTextSession*> dead;
  {
    CQvAutoLock lock(&m_csTextSession);
    for (size_t i = 0; i < m_vTextSessions.size();) {
      if (m_vTextSessions[i]->IsWorking()) {
        ++i;
        continue;
      }
      dead.push_back(m_vTextSessions[i]);
      m_vTextSessions.erase(m_vTextSessions.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  for (CTextSession* s : dead) {
    if (s->HasTextSession()) RemoveUserSession(s->GetSessionNo());
    delete s;
  }

  const DWORD now = GetMsCount();
  if (now - m_dwLastTimeForUpdateRecordingStatus > m_dwStatePeriodMs) {
    UpdateCameraRecordingStatus(0);
    m_dwLastTimeForUpdateRecordingStatus = now;
  }
}
