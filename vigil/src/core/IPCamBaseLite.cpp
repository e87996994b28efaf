/*
 * Common behaviour of the camera drivers: neutral answers for optional capabilities, and the
 * bookkeeping wrapped around a driver's own connect and disconnect. A connect enters at
 * OnConnectBase, which writes the lens bits into the stream header and then runs the driver's
 * OnConnect; TakeConnectSettings copies the settings and clears the packet times there. Frames
 * then store an arrival time, and the Evaluate functions turn it into an interval and move the
 * previous time on, so each packet should be evaluated once. Patrol changes stay in memory until
 * TakePatrolOwner names the camera they belong to. Sub-streams keep a parallel set of states and
 * times, selected by kind.
 */
#include "core/IPCamBaseLite.h"

#include <algorithm>
#include <cstring>

#include "base/Globals.h"
#include "base/QvAssert.h"
#include "base/utils.h"
#include "core/DataCallback.h"
#include "core/IPCamStatus.h"

namespace {
// Slower than a day backwards is taken as a clock that wrapped, not one that
// stepped back.
constexpr DWORD kBackwardsLimitMs = 86399999;
const TCHAR kEmptyText[1] = {0};
}  // namespace

// The ID stays -1 until TakeConnectSettings copies one from a connection record, so a state
// published before that carries no valid channel number.
CIPCamBaseLite::CIPCamBaseLite()
    : m_timeLastOperation(0),
      m_timeCurrPacket(0),
      m_timePrevPacket(0),
      m_ReconnectStatus(qvReconnectOK),
      m_CompressType(COMPRESS_NONE),
      m_PrevCompressType(COMPRESS_NONE),
      m_bCompressTypeChanged(TRUE),
      m_ModelIndex(-1),
      m_ChStatus(qvCamDisconnect),
      m_Port(0),
      m_Channel(1),
      m_ID(-1),
      m_isFirstI(FALSE),
      m_bVideoPacketReady(TRUE),
      m_bAudioPacketReady(FALSE),
      m_ori_x(0),
      m_ori_y(0),
      m_ori_z(0),
      m_bPatrolOwnerKnown(false),
      m_bPatrolUnsaved(false),
      m_PatrolHost{},
      m_PatrolModel(-1),
      m_PatrolID(-1),
      m_dwDOStatus(0),
      m_dwDIAlert(0),
      m_bIFrameNoHeaderB6(FALSE),
      m_bIFrameNoHeaderB0(FALSE),
      m_bIFrameNoHeaderB2(FALSE),
      m_bIFrameHeaderInFirstFrame(FALSE),
      m_bH264IFrameNoHeader(FALSE),
      m_bMpeg4IFrameNoHeader(FALSE),
      m_bH264_FullD1_OverCount(FALSE),
      m_bH264_SANTEC_FirstFrame_Header(FALSE),
      m_iAudio_Package_Count(1),
      m_DS_status_qcif(qvCamDisconnect),
      m_DSQCIFReconnectStatus(qvReconnectOK),
      m_timeDSQCIFLastOperation(0),
      m_DS_status_cif(qvCamDisconnect),
      m_DSCIFReconnectStatus(qvReconnectOK),
      m_timeDSCIFLastOperation(0),
      m_timeCurrQCIFPacket(0),
      m_timePrevQCIFPacket(0),
      m_timeCurrCIFPacket(0),
      m_timePrevCIFPacket(0) {
  m_ZyloFileHeaderExt = ZyloDefaultFileHeader();
  m_HostIP[0] = m_UserName[0] = m_Password[0] = m_Base64Auth[0] = '\0';
  memset(m_PresetName, 0, sizeof(m_PresetName));
}

CIPCamBaseLite::~CIPCamBaseLite() = default;

void CIPCamBaseLite::SetZyloFileHeader() {
  const char* tag = nullptr;
  switch (m_CompressType) {
    case COMPRESS_MJPEG: tag = "QVMJ"; break;
    case COMPRESS_MPEG4: tag = "QVM4"; break;
    case COMPRESS_H264: tag = "H264"; break;
    case COMPRESS_MXPEG: tag = "MXPG"; break;
    default: QV_ASSERT_FAILF("SetZyloFileHeader: compress type %d", static_cast<int>(m_CompressType)); return;
  }
  // Exactly four characters are copied: the tag field takes no terminating zero from the literal.
  memcpy(m_ZyloFileHeaderExt.tag, tag, 4);
}

int CIPCamBaseLite::GetPacketOffset() const { return 0; }
int CIPCamBaseLite::GetDINum() { return 0; }
int CIPCamBaseLite::GetDONum() { return 0; }
DWORD CIPCamBaseLite::GetDIStatus() { return m_dwDIAlert.load(std::memory_order_relaxed); }
DWORD CIPCamBaseLite::GetDOStatus() { return m_dwDOStatus.load(std::memory_order_relaxed); }
bool CIPCamBaseLite::SetDOLevel(int, bool) { return false; }
DWORD CIPCamBaseLite::GetPTZCapabilty() { return 0; }
void CIPCamBaseLite::PanRight() {}
void CIPCamBaseLite::PanLeft() {}
void CIPCamBaseLite::TiltDown() {}
void CIPCamBaseLite::TiltUp() {}
void CIPCamBaseLite::ZoomWide() {}
void CIPCamBaseLite::ZoomTele() {}
void CIPCamBaseLite::Home() {}
void CIPCamBaseLite::Move(int, int) {}
void CIPCamBaseLite::AreaZoom(int, int, float) {}

namespace {
// Reduces a deflection to one of three values, so that moving the stick further in the same
// direction is no change. 3 gives 0, 4 gives 3, and so does 50; -4 gives -3.
int PanTiltDirection(int v) { return v >= 4 ? 3 : (v <= -4 ? -3 : 0); }
// Zoom has no dead zone: 1 already gives 3 and -1 gives -3.
int ZoomDirection(int z) { return z >= 1 ? 3 : (z < 0 ? -3 : 0); }
}  // namespace

// Compares the reduced direction with the one stored by the previous call and acts only on a
// difference. From rest, (10, 0, 0) calls PanRight; (20, 0, 0) then does nothing, as both reduce
// to 3; (0, 0, 0) calls PanStop. Positive y tilts up.
void CIPCamBaseLite::PTZbyJoystick(int x, int y, int z) {
  const int dx = PanTiltDirection(x);
  const int dy = PanTiltDirection(y);
  const int dz = ZoomDirection(z);
  // A turn from one direction to another sends the new move directly, with no stop in between. A
  // return to the centre is left to the stop block below.
  if ((dx != m_ori_x || dy != m_ori_y) && (dx != 0 || dy != 0)) {
    if (dy == 0) {
      dx > 0 ? PanRight() : PanLeft();
    } else if (dx == 0) {
      dy < 0 ? TiltDown() : TiltUp();
    } else if (dx > 0) {
      dy > 0 ? UpRight() : DownRight();
    } else {
      dy > 0 ? UpLeft() : DownLeft();
    }
  }
  // The stop has to match the axes that were moving, so the stored direction selects it. With the
  // stick already at rest none of the three cases holds, and repeated centre reports send nothing.
  if (dx == 0 && dy == 0) {
    if (m_ori_x != 0 && m_ori_y == 0) {
      PanStop();
    } else if (m_ori_x == 0 && m_ori_y != 0) {
      TiltStop();
    } else if (m_ori_x != 0 && m_ori_y != 0) {
      TiltPanStop();
    }
  }
  // Zoom is judged apart from pan and tilt, so one call may both start a move and change the zoom.
  // A reversal from wide to tele calls ZoomTele without ZoomStop.
  if (dz != m_ori_z) {
    if (dz < 0) {
      ZoomWide();
    } else if (dz > 0) {
      ZoomTele();
    } else {
      ZoomStop();
    }
  }
  // Stored last, because the decisions above need the previous direction.
  m_ori_x = dx;
  m_ori_y = dy;
  m_ori_z = dz;
}

void CIPCamBaseLite::UpRight() {}
void CIPCamBaseLite::UpLeft() {}
void CIPCamBaseLite::DownRight() {}
void CIPCamBaseLite::DownLeft() {}
void CIPCamBaseLite::FocusNear() {}
void CIPCamBaseLite::FocusFar() {}
void CIPCamBaseLite::AutoFocus() {}
void CIPCamBaseLite::PanStop() {}
void CIPCamBaseLite::TiltStop() {}
void CIPCamBaseLite::ZoomStop() {}
void CIPCamBaseLite::FocusStop() {}
void CIPCamBaseLite::TiltPanStop() {}
void CIPCamBaseLite::SetPreset(BYTE, const char*) {}
void CIPCamBaseLite::ClearPreset(BYTE) {}
void CIPCamBaseLite::GoToPreset(BYTE) {}

void CIPCamBaseLite::GetPresetParam(int& maxPresetNum, BOOL& hasIndex) {
  maxPresetNum = 0;
  hasIndex = FALSE;
}

const TCHAR* CIPCamBaseLite::GetPresetName(int) { return kEmptyText; }
BOOL CIPCamBaseLite::SyncPresetPoint() { return TRUE; }
BOOL CIPCamBaseLite::SupportHome() { return TRUE; }
BOOL CIPCamBaseLite::SupportMove() { return TRUE; }
BOOL CIPCamBaseLite::AllowContinuePatrol() { return TRUE; }
BOOL CIPCamBaseLite::AllowPresetClearAll() { return TRUE; }
BOOL CIPCamBaseLite::UsingUTF8PresetName() { return FALSE; }
DWORD CIPCamBaseLite::AdditionalPresetNameRule() { return 0; }
BOOL CIPCamBaseLite::GetVideoPacketType(PacketType*, const BYTE*, int) { return FALSE; }

// Before the owner is known the patrol host is empty and the ID is -1, so there is no file to look
// for and the record in memory stays as it is.
BOOL CIPCamBaseLite::GetPatrolGroupSettingFromXML() {
  if (!m_bPatrolOwnerKnown) return FALSE;
  return CPTZSettings::GetPatrolGroupSettingFromXML(m_Patrol, m_PatrolID, m_PatrolHost, m_PatrolModel);
}

CIPCamBaseLite::PatrolOpt& CIPCamBaseLite::GetPatrolOpt() { return m_Patrol; }

void CIPCamBaseLite::SavePatrol() {
  if (!m_bPatrolOwnerKnown) {
    // Written once the camera is known: a file with an empty host would
    // belong to no camera and lose the patrol at the next connect.
    m_bPatrolUnsaved = true;
    return;
  }
  m_bPatrolUnsaved = false;
  CPTZSettings::FlushPatrolGroupSettingToXML(m_Patrol, m_PatrolID, m_PatrolHost, m_PatrolModel);
}

void CIPCamBaseLite::SetPatrolOpt(PatrolOpt options) {
  m_Patrol = options;
  SavePatrol();
}

void CIPCamBaseLite::SetPatrol(BOOL enable) {
  m_Patrol.bEnable = enable;
  SavePatrol();
}

// Called again after a reconnect, this takes over the new host, model and ID.
void CIPCamBaseLite::TakePatrolOwner() {
  // A copy of its own, so that a later connect rewriting m_HostIP does not redirect patrol writes
  // until this function runs again.
  memcpy(m_PatrolHost, m_HostIP, sizeof(m_PatrolHost));
  m_PatrolHost[sizeof(m_PatrolHost) - 1] = '\0';
  m_PatrolModel = m_ModelIndex;
  m_PatrolID = static_cast<int>(GetID());
  // Must be set before the branch below: with it still false, SavePatrol would only mark the
  // record again, and the load would return FALSE.
  m_bPatrolOwnerKnown = true;
  // An unsaved change in memory wins over the file. Loading first would overwrite it with the
  // older record.
  if (m_bPatrolUnsaved) {
    SavePatrol();
  } else {
    GetPatrolGroupSettingFromXML();
  }
}

// Changes the interlace bit alone, since osd_flag also holds the lens bits.
void CIPCamBaseLite::SetVideoInterlace(BOOL interlaced) {
  if (interlaced) {
    m_ZyloFileHeaderExt.osd_flag |= ZYLO_OSD_INTERLACED;
  } else {
    m_ZyloFileHeaderExt.osd_flag &= ~ZYLO_OSD_INTERLACED;
  }
}

void CIPCamBaseLite::SetImmerVisionCameraPosition(const char* position) {
  // The old position is cleared first, so that going from "Wall" to "Ceiling" does not leave both
  // sets of bits combined.
  m_ZyloFileHeaderExt.osd_flag &= ~ZYLO_OSD_LENS_MASK;
  const char* text = position ? position : "";
  if (strcmp(text, "Wall") == 0) {
    m_ZyloFileHeaderExt.osd_flag |= ZYLO_OSD_LENS_WALL;
  } else if (strcmp(text, "Ceiling") == 0) {
    m_ZyloFileHeaderExt.osd_flag |= ZYLO_OSD_LENS_CEILING;
  } else if (strcmp(text, "Ground") == 0) {
    m_ZyloFileHeaderExt.osd_flag |= ZYLO_OSD_LENS_GROUND;
  } else if (strcmp(text, "Disable") != 0) {
    QV_ASSERT_FAIL();
  }
}

BOOL CIPCamBaseLite::GetSubStreamParam(LITE_CONNECT_PARAM*, SUB_STREAM_PARAM*) { return FALSE; }
BOOL CIPCamBaseLite::OnDualStreamingConnect(DUAL_STREAM_TYPE) { return FALSE; }
BOOL CIPCamBaseLite::OnDualStreamingDisconnect(DUAL_STREAM_TYPE) { return FALSE; }

void CIPCamBaseLite::SetChStatus(IPCamStatus s) {
  // The release store pairs with the acquire load in GetChStatus: settings written before this
  // call are visible to a thread that reads the new state.
  m_ChStatus.store(s, std::memory_order_release);
  if (g_systemInfo) g_systemInfo->UpdateConnectionStatus(GetID(), s);
}

BOOL CIPCamBaseLite::OnConnectBase(const LITE_CONNECT_PARAM* param) {
  if (!param || param->HostIP[0] == '\0') return FALSE;
  CQvAutoLock lock(&m_csConn);
  // The time is set ahead while the connect runs: started at 100000, it reads 115000. Success
  // replaces it with the real time of completion; a failed connect leaves the advanced value in
  // place.
  m_timeLastOperation.store(GetMsCount() + kOperationGuardMs, std::memory_order_relaxed);
  {
    // The receivers OnConnect starts send the connection's one stream header
    // with their first frame: the lens bits must be in it already.
    const QvString lens = g_IMVCameraPosition.Get(static_cast<int>(param->ID));
    // Held for this block only. OnConnect runs after its release, since TakeConnectSettings and
    // the receivers' frame callbacks take the same lock.
    CQvAutoLock data(&m_csData);
    SetImmerVisionCameraPosition(lens.c_str());
  }
  const BOOL ok = OnConnect(param);
  if (ok) m_timeLastOperation.store(GetMsCount(), std::memory_order_relaxed);
  return ok;
}

BOOL CIPCamBaseLite::TakeConnectSettings(const LITE_CONNECT_PARAM& param) {
  // Every check comes before the first write, so a refusal leaves the previous settings whole. The
  // strcpy calls below have no bound of their own and rely on these checks, made with the sizes of
  // the destination fields.
  if (param.HostIP[0] == '\0' || !IsSafeString(param.HostIP, LITE_HOST_SIZE, nullptr) ||
      !IsSafeString(param.UserName, LITE_USER_SIZE, nullptr) ||
      !IsSafeString(param.Password, LITE_PASSWORD_SIZE, nullptr)) {
    return FALSE;
  }
  strcpy(m_HostIP, param.HostIP);
  strcpy(m_UserName, param.UserName);
  strcpy(m_Password, param.Password);
  m_Port = param.Port;
  m_Channel = param.Channel;
  // Set before SetChStatus, which passes GetID() on to the status table.
  m_ID = param.ID;
  if (!Build64Auth(m_UserName, m_Password, m_Base64Auth, sizeof(m_Base64Auth))) m_Base64Auth[0] = '\0';
  SetChStatus(qvCamConnecting);
  {
    CQvAutoLock data(&m_csData);
    m_isFirstI = FALSE;
  }
  // A previous time of 0 means no packet yet: the first packet after a connect then gives an
  // interval of 0 instead of the length of the outage.
  SetCurrPacketTime(0);
  SetPrevPacketTime(0);
  return TRUE;
}

BOOL CIPCamBaseLite::OnDisconnectBase() {
  CQvAutoLock lock(&m_csConn);
  m_timeLastOperation.store(GetMsCount() + kOperationGuardMs, std::memory_order_relaxed);
  const long id = GetID();
  // A bad ID is only reported; OnDisconnect still runs, so the receivers are stopped in any case.
  if (id < 0 || id >= MAX_NUM_OF_IPCAM) QV_ASSERT_FAILF("OnDisconnectBase: ID %ld", id);
  return OnDisconnect();
}

// Returns curr minus prev and makes curr the new prev. 1000 then 1040 gives 40. 1000 then 900
// gives 0, with curr raised to 1000. 4294967290 then 20 lies too far back to be a step, so it
// counts as a wrapped clock and unsigned subtraction gives 26.
DWORD CIPCamBaseLite::PacketDiff(std::atomic<DWORD>& curr, std::atomic<DWORD>& prev, bool reportBackwards) {
  DWORD c = curr.load(std::memory_order_relaxed);
  const DWORD p = prev.load(std::memory_order_relaxed);
  if (c < p) {
    if (reportBackwards) {
      QV_ASSERT_FAILF("%s: m_timePrevPacket(%lu) m_timeCurrPacket(%lu)", "EvaluatePacketTimeDiff",
                      static_cast<unsigned long>(p), static_cast<unsigned long>(c));
    }
    if (p - c <= kBackwardsLimitMs) {
      c = p;
      // The corrected time is written back, so that other readers of the current packet time do
      // not see it go backwards either.
      curr.store(c, std::memory_order_relaxed);
    }
  }
  const DWORD diff = p == 0 ? 0 : c - p;
  prev.store(c, std::memory_order_relaxed);
  return diff;
}

DWORD CIPCamBaseLite::EvaluatePacketTimeDiff() { return PacketDiff(m_timeCurrPacket, m_timePrevPacket, true); }

// Suppose both pictures are timed, the previous one arrived at 1000 with picture time 950 and lag
// 0, and this one arrives at 1100 with 990. The result is 40, not 100, and the lag becomes 0 + 100
// - 40 = 60. StoredPictureTime then gives 1040, which is the previous 1000 plus 40.
DWORD CIPCamBaseLite::EvaluatePictureTimeDiff(DWORD pictureMs) {
  // This and the arrival are read before EvaluatePacketTimeDiff, which overwrites the previous
  // time and may raise the current one.
  const bool first = m_timePrevPacket.load(std::memory_order_relaxed) == 0;
  const DWORD arrival = m_timeCurrPacket.load(std::memory_order_relaxed);
  const DWORD byArrival = EvaluatePacketTimeDiff();
  // Unsigned: a time after arrival wraps far past the bound.
  const bool timed = arrival - pictureMs <= kMaxPictureLagMs;
  // A new connection clears the packet times but not m_bPrevPictureTimed, so the first packet must
  // ignore what the last connection left there.
  const bool prevTimed = m_bPrevPictureTimed && !first;
  // The signed view of the unsigned difference stays right across a wrap of the tick count: 5
  // after 4294967291 is a step of 10, and a picture that went back gives a negative one.
  const int32_t step = static_cast<int32_t>(pictureMs - m_timePrevPicture);
  m_timePrevPicture = pictureMs;
  // A picture that went back is no reference for the next one either.
  m_bPrevPictureTimed = timed && (!prevTimed || step >= 0);
  const DWORD diff = timed && prevTimed && step >= 0 ? static_cast<DWORD>(step) : byArrival;
  // The lag changes by what the header time differs from the arrivals'.
  const int64_t lag = first ? 0 : static_cast<int64_t>(m_storedLagMs) + byArrival - diff;
  m_storedLagMs = static_cast<DWORD>(std::min<int64_t>(std::max<int64_t>(lag, 0), kMaxPictureLagMs));
  return diff;
}

// Same rule as the main stream, but by arrival only and without reporting a clock that went back.
DWORD CIPCamBaseLite::EvaluateDSPacketTimeDiff(DUAL_STREAM_TYPE kind) {
  if (kind == kDUAL_STREAM_QCIF) return PacketDiff(m_timeCurrQCIFPacket, m_timePrevQCIFPacket, false);
  if (kind == kDUAL_STREAM_CIF) return PacketDiff(m_timeCurrCIFPacket, m_timePrevCIFPacket, false);
  return 0;
}

IPCamStatus CIPCamBaseLite::GetDualStreamingConnectStatus(DUAL_STREAM_TYPE kind) {
  CQvAutoLock lock(&m_csDSStatus);
  if (kind == kDUAL_STREAM_QCIF) return m_DS_status_qcif;
  if (kind == kDUAL_STREAM_CIF) return m_DS_status_cif;
  return qvCamDisconnect;
}

BOOL CIPCamBaseLite::SetDualStreamingConnectStatus(DUAL_STREAM_TYPE kind, IPCamStatus s) {
  BOOL ok = FALSE;
  {
    CQvAutoLock lock(&m_csDSStatus);
    if (kind == kDUAL_STREAM_QCIF) {
      m_DS_status_qcif = s;
      ok = TRUE;
    } else if (kind == kDUAL_STREAM_CIF) {
      m_DS_status_cif = s;
      ok = TRUE;
    }
  }
  // Called after the block has released m_csDSStatus, so the table's own locks are not taken under
  // it.
  if (g_systemInfo) g_systemInfo->UpdateDualStreamingConnectionStatus(kind, GetID(), s);
  return ok;
}

ReconnectStatus CIPCamBaseLite::GetDualStreamingReconnectStatus(DUAL_STREAM_TYPE kind) {
  if (kind == kDUAL_STREAM_QCIF) return m_DSQCIFReconnectStatus.load(std::memory_order_relaxed);
  if (kind == kDUAL_STREAM_CIF) return m_DSCIFReconnectStatus.load(std::memory_order_relaxed);
  return qvReconnectOK;
}

void CIPCamBaseLite::SetDualStreamingReconnectStatus(DUAL_STREAM_TYPE kind, ReconnectStatus s) {
  if (kind == kDUAL_STREAM_QCIF) m_DSQCIFReconnectStatus.store(s, std::memory_order_relaxed);
  if (kind == kDUAL_STREAM_CIF) m_DSCIFReconnectStatus.store(s, std::memory_order_relaxed);
}

DWORD CIPCamBaseLite::GetDualStreamingLastOperationTime(DUAL_STREAM_TYPE kind) {
  if (kind == kDUAL_STREAM_QCIF) return m_timeDSQCIFLastOperation.load(std::memory_order_relaxed);
  if (kind == kDUAL_STREAM_CIF) return m_timeDSCIFLastOperation.load(std::memory_order_relaxed);
  return 0;
}

void CIPCamBaseLite::SetDualStreamingLastOperationTime(DUAL_STREAM_TYPE kind, DWORD t) {
  if (kind == kDUAL_STREAM_QCIF) m_timeDSQCIFLastOperation.store(t, std::memory_order_relaxed);
  if (kind == kDUAL_STREAM_CIF) m_timeDSCIFLastOperation.store(t, std::memory_order_relaxed);
}

DWORD CIPCamBaseLite::GetCurrDSPacketTime(DUAL_STREAM_TYPE kind) {
  if (kind == kDUAL_STREAM_QCIF) return m_timeCurrQCIFPacket.load(std::memory_order_relaxed);
  if (kind == kDUAL_STREAM_CIF) return m_timeCurrCIFPacket.load(std::memory_order_relaxed);
  return 0;
}

void CIPCamBaseLite::SetCurrDSPacketTime(DUAL_STREAM_TYPE kind, DWORD t) {
  if (kind == kDUAL_STREAM_QCIF) m_timeCurrQCIFPacket.store(t, std::memory_order_relaxed);
  if (kind == kDUAL_STREAM_CIF) m_timeCurrCIFPacket.store(t, std::memory_order_relaxed);
}

void CIPCamBaseLite::SetPrevDSPacketTime(DUAL_STREAM_TYPE kind, DWORD t) {
  if (kind == kDUAL_STREAM_QCIF) m_timePrevQCIFPacket.store(t, std::memory_order_relaxed);
  if (kind == kDUAL_STREAM_CIF) m_timePrevCIFPacket.store(t, std::memory_order_relaxed);
}

BOOL CIPCamBaseLite::OnDualStreamingConnectBase(DUAL_STREAM_TYPE kind) {
  if (!IsSubStreamKind(kind)) {
    QV_ASSERT_FAILF("OnDualStreamingConnectBase: kind %d", static_cast<int>(kind));
    return FALSE;
  }
  // A sub-stream that is connecting or connected counts as success, and the driver is not asked
  // twice.
  if (GetDualStreamingConnectStatus(kind) != qvCamDisconnect) return TRUE;
  SetDualStreamingLastOperationTime(kind, GetMsCount());
  SetCurrDSPacketTime(kind, 0);
  // The connection state is not set here: the driver's override has to publish it through
  // SetDualStreamingConnectStatus, or the next call will connect again.
  return OnDualStreamingConnect(kind);
}

BOOL CIPCamBaseLite::OnDualStreamingDisconnectBase(DUAL_STREAM_TYPE kind) {
  if (!IsSubStreamKind(kind)) {
    QV_ASSERT_FAILF("OnDualStreamingDisconnectBase: kind %d", static_cast<int>(kind));
    return FALSE;
  }
  if (GetDualStreamingConnectStatus(kind) == qvCamDisconnect) return TRUE;
  SetDualStreamingLastOperationTime(kind, GetMsCount());
  const BOOL ok = OnDualStreamingDisconnect(kind);
  // Set after the driver has returned and whatever it answered, so a failed disconnect also ends
  // as disconnected and a later connect is let through.
  SetDualStreamingConnectStatus(kind, qvCamDisconnect);
  return ok;
}
