#include "IPCamNAS/Arecont/ArecontReceiver.h"

#include <cctype>

#include "IPCamNAS/CamKit/CamTiming.h"
#include "TftpHelper/TftpHelper.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"

CArecontReceiver::CArecontReceiver() : CCamStreamReceiver(kMaxPicture, kCamCap4MiB) {}

CArecontReceiver::~CArecontReceiver() { Stop(); }

void CArecontReceiver::SetDwordModel(const char* modelName) {
  // At most seven digits: a longer run would not name a model.
  DWORD model = 0;
  int digits = 0;
  for (const char* p = modelName; p != nullptr && *p != '\0' && digits < 7; ++p) {
    if (isdigit(static_cast<unsigned char>(*p))) {
      model = model * 10 + static_cast<DWORD>(*p - '0');
      ++digits;
    }
  }
  m_dwModel = model;
}

void CArecontReceiver::RegisterSharedDataCallBack(fnSharedDataCallBackProc fn, WORD receiverID, LPVOID lpParam) {
  m_SharedCallBackFunc = fn;
  m_wReceiverID = receiverID;
  m_SharedReceiverMgrContext = lpParam;
}

void CArecontReceiver::RegisterMotionCallBack(fnMotionCallback fn, LONG id) {
  m_fnMotion = fn;
  m_MotionID = id;
}

void CArecontReceiver::NewSession() {
  m_SSN = GetMsCount() & 0xFFFF;
  if (m_SSN == 0) m_SSN = 1;
}

DWORD CArecontReceiver::ProbeModel() {
  DWORD model = ArecontTftpUtil::RegisterGet(m_HostIP, ArecontTftpUtil::kTftpPort, 3, 122);
  if (model == 8360 || model == 8365) {
    // The panoramic 8180/8185 answer as their 360-degree siblings there.
    const DWORD real = ArecontTftpUtil::RegisterGet(m_HostIP, ArecontTftpUtil::kTftpPort, 3, 98);
    if (real == 8180 || real == 8185) model = real;
  }
  return model;
}

void CArecontReceiver::SetUpMotion(ArecontTftpUtil& util) {
  const bool panoramic = util.IsPanoramicCam() != FALSE;
  const int sensors = panoramic ? 4 : 1;
  for (int i = 0; i < sensors && !StopPending(); ++i) {
    const DWORD page = panoramic ? 6 : 3;
    const DWORD reg = panoramic ? 56 + i : 109;
    util.SetMotionDetail(
        static_cast<long>(ArecontTftpUtil::RegisterGet(m_HostIP, ArecontTftpUtil::kTftpPort, page, reg) >> 8), i);
    const unsigned value = ArecontTftpUtil::RegisterGet(m_HostIP, ArecontTftpUtil::kTftpPort, page, reg);
    ArecontTftpUtil::RegisterSet(m_HostIP, ArecontTftpUtil::kTftpPort, page, reg, value | 1);
  }
}

CArecontReceiver::ReadResult CArecontReceiver::ReadPicture(CTFTPHelper& tftp, const QvString& request) {
  if (StopPending()) return READ_STOP;
  if (!tftp.TFTPOperationRead(request.c_str(), CamTiming().recvMs)) return READ_FAILED;
  const int total = tftp.GetTotalReadSize();
  int last = tftp.GetLastPacketSize();
  if (last > total) last = total;
  const int raw = total - last;
  if (static_cast<long long>(raw) + 1024 > kMaxPicture) {
    QV_ASSERT_FAILF("Arecont picture of %d bytes", raw);
    return READ_TOO_BIG;
  }
  m_raw.resize(static_cast<size_t>(raw));
  m_last.assign(static_cast<size_t>(last), 0);
  if (!tftp.GetData(0, m_raw.data(), raw) || !tftp.GetData(raw, m_last.data(), last)) return READ_FAILED;
  return raw == 0 ? READ_EMPTY : READ_PICTURE;
}

int CArecontReceiver::Rebuild(ArecontTftpUtil& util) {
  const int raw = static_cast<int>(m_raw.size());
  if (!m_buffer.Enlarge(raw + 1024, FALSE)) return -1;
  int length = 0;
  if (!util.RecoverImage(m_raw.data(), raw, m_last.data(), static_cast<int>(m_last.size()),
                         reinterpret_cast<char*>(m_buffer.Data()), m_buffer.Size(), length)) {
    return -1;
  }
  return length;
}

bool CArecontReceiver::Pace(DWORD startMs, DWORD frameMs) {
  int rate = m_Framerate;
  if (rate <= 0) rate = 1;
  const DWORD period = static_cast<DWORD>(1000.0 / rate);
  const DWORD spent = frameMs - startMs + m_carry;
  // A turn that took longer than the period shortens the next waits.
  if (spent < period && WaitStop(period - spent)) return true;
  const DWORD elapsed = GetMsCount() - frameMs + spent;
  m_carry = elapsed > period ? elapsed - period : 0;
  return StopPending();
}

void CArecontReceiver::Idle() {
  while (!WaitStop(CamTiming().idleCheckMs)) {
  }
}

void CArecontReceiver::Deliver(BYTE* data, int length, int sensor, BOOL motion) {
  if (m_bEnableSharedMode) {
    const fnSharedDataCallBackProc shared = m_SharedCallBackFunc;
    if (shared != nullptr) shared(data, length, FALSE, sensor, m_wReceiverID, m_SharedReceiverMgrContext, motion);
    return;
  }
  if (m_fn != nullptr) m_fn(data, length, FALSE, GetMsCount(), m_context);
  const fnMotionCallback onMotion = m_fnMotion;
  if (onMotion != nullptr) onMotion(m_MotionID, motion);
}
