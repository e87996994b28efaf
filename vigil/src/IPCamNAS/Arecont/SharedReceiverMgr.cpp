#include "IPCamNAS/Arecont/SharedReceiverMgr.h"

#include <cstring>

#include "IPCamNAS/Arecont/ArecontTftpUtil.h"
#include "base/utils_text.h"

WORD CSharedReceiverMgr::m_wNextReceiverID = 0;
WORD CSharedReceiverMgr::m_wNextDataCallBackID = 0;

namespace {

constexpr long kSharedBufferSize = 1920000;
constexpr int kSensors = 4;

bool ValidSensor(int iCamIdx) { return iCamIdx >= 1 && iCamIdx <= kSensors; }

WORD ReceiverOf(DWORD id) { return static_cast<WORD>(id & 0xFFFF); }
WORD ChannelOf(DWORD id) { return static_cast<WORD>(id >> 16); }

}  // namespace

CSharedReceiverMgr::~CSharedReceiverMgr() {
  std::vector<std::unique_ptr<RECEIVER_PARAM>> records;
  {
    CQvAutoLock lock(&m_cs);
    records.swap(m_vecReceiverContainer);
  }
  // Each receiver's destructor ends its thread.
  records.clear();
}

RECEIVER_PARAM* CSharedReceiverMgr::Find(WORD id) {
  for (auto& r : m_vecReceiverContainer)
    if (r->wReceiverID == id) return r.get();
  return nullptr;
}

size_t CSharedReceiverMgr::RecordCount() {
  CQvAutoLock lock(&m_cs);
  return m_vecReceiverContainer.size();
}

WORD CSharedReceiverMgr::RegistryConnectParam(LPCTSTR ip, DWORD port, LPCTSTR username, LPCTSTR password) {
  auto record = std::make_unique<RECEIVER_PARAM>();
  record->sIP = ip != nullptr ? ip : "";
  record->dwPort = port;
  record->sUsername = username != nullptr ? username : "";
  record->sPassword = password != nullptr ? password : "";
  CQvAutoLock lock(&m_cs);
  for (auto& r : m_vecReceiverContainer)
    if (r->SameCamera(*record)) return r->wReceiverID;
  record->wReceiverID = m_wNextReceiverID++;
  const WORD id = record->wReceiverID;
  m_vecReceiverContainer.push_back(std::move(record));
  return id;
}

WORD CSharedReceiverMgr::RegistryDataCallBack(WORD wReceiverID, fnDataCallback videoCallback, DWORD camIndex,
                                              LPVOID videoContext, LPVOID IPCamContext, fnMotionCallback motionCallback,
                                              LONG MotionContext) {
  if (!ValidSensor(static_cast<int>(camIndex))) return 0xFFFF;
  CQvAutoLock lock(&m_cs);
  RECEIVER_PARAM* r = Find(wReceiverID);
  if (r == nullptr) return 0xFFFF;
  for (const DATACALLBACK_PARAM& e : r->vecDataCallback)
    if (e.pVideoContext == videoContext) return e.wDataCallBackID;
  DATACALLBACK_PARAM entry;
  entry.fnVideoCallback = videoCallback;
  entry.dwCamIndex = camIndex;
  entry.pVideoContext = videoContext;
  entry.wDataCallBackID = m_wNextDataCallBackID++;
  entry.pIPCamContext = IPCamContext;
  entry.fnMotionDataCallback = motionCallback;
  entry.MotionContext = MotionContext;
  r->vecDataCallback.push_back(entry);
  ++r->iRefCount;
  return entry.wDataCallBackID;
}

BOOL CSharedReceiverMgr::InitialReceiver(WORD wReceiverID, int iCamIdx, int& fps, int& quality, int& resolution,
                                         LPTSTR format, int& dx0, int& dy0, int& dx1, int& dy1) {
  if (!ValidSensor(iCamIdx) || format == nullptr) return FALSE;
  CQvAutoLock lock(&m_cs);
  RECEIVER_PARAM* r = Find(wReceiverID);
  if (r == nullptr) return FALSE;
  if (r->bInitialed) {
    snprintf(format, 5, "%s", r->sFormat.c_str());
    fps = r->iFps;
  } else {
    r->iFps = fps;
    r->sFormat = QvString(format).substr(0, 4);
    if (!r->pMjpgReceiver) r->pMjpgReceiver = std::make_unique<CArecontMjpegReceiver>();
    if (!r->pH264Receiver) r->pH264Receiver = std::make_unique<CArecontH264Receiver>();
    CArecontReceiver* receivers[2] = {r->pMjpgReceiver.get(), r->pH264Receiver.get()};
    for (CArecontReceiver* receiver : receivers) {
      receiver->SetSharedMode(TRUE);
      receiver->RegisterSharedDataCallBack(AVCallBackProc, r->wReceiverID, this);
    }
    r->bInitialed = TRUE;
  }
  const int s = iCamIdx - 1;
  if (r->bSensorInitialed[s]) {
    resolution = r->iResolution[s];
    dx0 = r->iX0[s];
    dy0 = r->iY0[s];
    dx1 = r->iX1[s];
    dy1 = r->iY1[s];
  } else {
    r->iResolution[s] = resolution;
    r->iX0[s] = dx0;
    r->iY0[s] = dy0;
    r->iX1[s] = dx1;
    r->iY1[s] = dy1;
    r->bSensorInitialed[s] = TRUE;
  }
  int& stored = resolution == 0 ? r->iFullQuality : r->iHalfQuality;
  if (stored == -1) stored = quality;
  else quality = stored;
  return TRUE;
}

CSharedReceiverMgr::RegisterPlan CSharedReceiverMgr::PlanOf(const RECEIVER_PARAM& r) {
  RegisterPlan plan;
  // Full-resolution and half-resolution window registers (X0, Y0, X1, Y1).
  static const DWORD kFull[4] = {212, 214, 213, 215};
  static const DWORD kHalf[4] = {216, 218, 217, 219};
  DWORD fullMask = 0;
  for (int s = 0; s < kSensors; ++s) {
    const int window[4] = {r.iX0[s], r.iY0[s], r.iX1[s], r.iY1[s]};
    for (int k = 0; k < 4; ++k) {
      if (window[k] == -1) continue;
      if (r.iResolution[s] == 0) plan.writes.emplace_back(kFull[k], static_cast<DWORD>(window[k]));
      if (r.iResolution[s] == 1) plan.writes.emplace_back(kHalf[k], static_cast<DWORD>(window[k] / 2));
    }
    if (r.iResolution[s] == 0) fullMask |= 1u << s;
  }
  plan.writes.emplace_back(209, fullMask);
  if (r.iFullQuality != -1) plan.writes.emplace_back(237, static_cast<DWORD>(r.iFullQuality));
  if (r.iHalfQuality != -1) plan.writes.emplace_back(238, static_cast<DWORD>(r.iHalfQuality));
  plan.writes.emplace_back(208, 15);
  plan.writes.emplace_back(240, 0);
  plan.fps = r.iFps;
  plan.ip = r.sIP;
  plan.port = r.dwPort;
  plan.h264 = r.sFormat != "MJPG";
  plan.receiver = plan.h264 ? static_cast<CArecontReceiver*>(r.pH264Receiver.get()) : r.pMjpgReceiver.get();
  plan.camera = r.csCamera;
  return plan;
}

void CSharedReceiverMgr::PrepareAndStart(const RegisterPlan& plan, int iCamIdx, bool restart) {
  const QvString& ip = plan.ip;
  const DWORD port = plan.port;
  for (const auto& w : plan.writes)
    ArecontTftpUtil::RegisterSet(ip.c_str(), ArecontTftpUtil::kTftpPort, 3, w.first, w.second);
  if (plan.h264) {
    auto* r = static_cast<CArecontH264Receiver*>(plan.receiver);
    r->SetSharedParam(plan.fps);
    if (restart) r->Disconnect();
    r->Connect(0, ip.c_str(), "", static_cast<long>(port), kSensors, iCamIdx, kSharedBufferSize, nullptr, nullptr);
  } else {
    auto* r = static_cast<CArecontMjpegReceiver*>(plan.receiver);
    r->SetSharedParam(plan.fps);
    if (restart) r->Disconnect();
    r->Connect(0, ip.c_str(), "", static_cast<long>(port), kSensors, iCamIdx, kSharedBufferSize, nullptr, nullptr);
  }
}

BOOL CSharedReceiverMgr::Connect(DWORD ID, int iCamIdx) {
  if (!ValidSensor(iCamIdx)) return FALSE;
  RegisterPlan plan;
  {
    CQvAutoLock lock(&m_cs);
    RECEIVER_PARAM* r = Find(ReceiverOf(ID));
    if (r == nullptr || !r->bInitialed) return FALSE;
    bool known = false;
    for (const DATACALLBACK_PARAM& e : r->vecDataCallback) known = known || e.wDataCallBackID == ChannelOf(ID);
    if (!known) return FALSE;
    ++r->iEnableCount[iCamIdx - 1];
    plan = PlanOf(*r);
  }
  {
    // The channel's own entry keeps the record and its receivers alive.
    CQvAutoLock cameraLock(plan.camera.get());
    PrepareAndStart(plan, iCamIdx, false);
  }
  CQvAutoLock lock(&m_cs);
  RECEIVER_PARAM* r = Find(ReceiverOf(ID));
  if (r == nullptr) return FALSE;
  for (DATACALLBACK_PARAM& e : r->vecDataCallback) {
    if (e.wDataCallBackID != ChannelOf(ID)) continue;
    if (plan.h264) r->pH264Receiver->ResetGotIFrame(static_cast<int>(e.dwCamIndex) - 1);
    e.bEnable = TRUE;
    return TRUE;
  }
  return FALSE;
}

BOOL CSharedReceiverMgr::Disconnect(DWORD ID, int iCamIdx) {
  std::unique_ptr<RECEIVER_PARAM> removed;
  BOOL found = FALSE;
  {
    CQvAutoLock lock(&m_cs);
    RECEIVER_PARAM* r = Find(ReceiverOf(ID));
    if (r == nullptr) return FALSE;
    if (ValidSensor(iCamIdx)) --r->iEnableCount[iCamIdx - 1];
    auto& entries = r->vecDataCallback;
    for (auto it = entries.begin(); it != entries.end(); ++it) {
      if (it->wDataCallBackID != ChannelOf(ID)) continue;
      entries.erase(it);
      --r->iRefCount;
      found = TRUE;
      break;
    }
    if (found && r->iRefCount <= 0) {
      for (auto it = m_vecReceiverContainer.begin(); it != m_vecReceiverContainer.end(); ++it) {
        if (it->get() != r) continue;
        removed = std::move(*it);
        m_vecReceiverContainer.erase(it);
        break;
      }
    }
  }
  if (removed) {
    // Outside m_cs: a receiver may wait for it inside AVCallBackProc.
    CQvAutoLock cameraLock(removed->csCamera.get());
    if (removed->pMjpgReceiver) removed->pMjpgReceiver->Disconnect();
    if (removed->pH264Receiver) removed->pH264Receiver->Disconnect();
  }
  return found;
}

BOOL CSharedReceiverMgr::UpdateParam(DWORD ID, int iCamIdx, int fps, int quality, int resolution, LPTSTR format, int,
                                     int, int, int) {
  if (!ValidSensor(iCamIdx) || format == nullptr) return FALSE;
  RegisterPlan plan;
  {
    CQvAutoLock lock(&m_cs);
    RECEIVER_PARAM* r = Find(ReceiverOf(ID));
    if (r == nullptr) return FALSE;
    const int s = iCamIdx - 1;
    r->iFps = fps;
    r->iResolution[s] = resolution;
    (resolution == 0 ? r->iFullQuality : r->iHalfQuality) = quality;
    if (r->sFormat != QvString(format).substr(0, 4)) {
      for (DATACALLBACK_PARAM& e : r->vecDataCallback) e.bEnable = FALSE;
      r->sFormat = QvString(format).substr(0, 4);
      return TRUE;
    }
    if (!r->bInitialed) return TRUE;
    plan = PlanOf(*r);
  }
  CQvAutoLock cameraLock(plan.camera.get());
  PrepareAndStart(plan, iCamIdx, true);
  return TRUE;
}

BOOL CSharedReceiverMgr::GetParam(DWORD ID, int iCamIdx, int& fps, int& quality, int& resolution, LPTSTR format) {
  if (!ValidSensor(iCamIdx) || format == nullptr) return FALSE;
  CQvAutoLock lock(&m_cs);
  RECEIVER_PARAM* r = Find(ReceiverOf(ID));
  if (r == nullptr) return FALSE;
  snprintf(format, 5, "%s", r->sFormat.c_str());
  fps = r->iFps;
  resolution = r->iResolution[iCamIdx - 1];
  quality = resolution != 0 ? r->iHalfQuality : r->iFullQuality;
  return TRUE;
}

void CSharedReceiverMgr::AVCallBackProc(BYTE* pDataSrc, int size, BOOL isAudio, int camIdx, WORD receiverID,
                                        LPVOID lpParam, BOOL bHasMotion) {
  auto* self = static_cast<CSharedReceiverMgr*>(lpParam);
  if (self == nullptr) return;
  CQvAutoLock lock(&self->m_cs);
  RECEIVER_PARAM* r = self->Find(receiverID);
  if (r == nullptr) return;
  for (const DATACALLBACK_PARAM& e : r->vecDataCallback) {
    if (static_cast<int>(e.dwCamIndex) != camIdx || !e.bEnable) continue;
    if (e.fnVideoCallback != nullptr) e.fnVideoCallback(pDataSrc, size, isAudio, GetMsCount(), e.pVideoContext);
    if (e.fnMotionDataCallback != nullptr) e.fnMotionDataCallback(e.MotionContext, bHasMotion);
  }
}
