#include "IPCamNAS/Samsung5/SVNPReceiver.h"

#include <cstring>
#include <ctime>

#include "base/DateTime_linux.h"
#include "base/PathConst.h"
#include "base/QvAssert.h"
#include "base/QvClock.h"
#include "base/SafeFile_linux.h"
#include "base/StoreFileIO_linux.h"
#include "base/utils_text.h"

namespace {

constexpr long long kErrorLogCap = 1024 * 1024;
// Between two attempts of the connect and forced-login loops.
constexpr DWORD kRetryPauseMs = 1000;
constexpr DWORD kMotionHoldMs = 500;
constexpr int kKeepAliveSeconds = 3;
constexpr int kReplyReads = 10;

int CurrentSecond() { return CDateTime::GetPresentTime().GetSecond(); }

void AbnormalSize(const QvString& model, const char* what, long size) {
  tm now = QvLocalNow();
  char when[64] = "";
  asctime_r(&now, when);
  QvString line;
  line.Format("%s, %s abnormal dataSize : %ld, time : %s\r\n", model.c_str(), what, size, when);
  SvnpErrorLog(line.c_str());
}

}  // namespace

CSvnpFrameAssembler::CSvnpFrameAssembler(int size) : m_buffer(new BYTE[static_cast<size_t>(size)]), m_size(size) {}

bool CSvnpFrameAssembler::Take(const SVNP_MEDIA_HEADER& header, const BYTE* bytes, int* length) {
  long long n = header.payload_length;
  if (header.is_metadata == 1 && n > kSvnpMetadataHeaderSize) n -= kSvnpMetadataHeaderSize;
  if (header.is_extension > 1 || header.is_marker > 1) return false;
  if (header.is_extension == 1) {
    // The first packet's length counts the video header the device read apart.
    if (n > kSvnpVideoHeaderSize && n - kSvnpVideoHeaderSize <= m_size) {
      m_gathered = n - kSvnpVideoHeaderSize;
      memcpy(m_buffer.get(), bytes, static_cast<size_t>(m_gathered));
    }
  } else if (n > 0 && m_gathered + n <= m_size) {
    memcpy(m_buffer.get() + m_gathered, bytes, static_cast<size_t>(n));
    m_gathered += n;
  }
  if (header.is_marker != 1 || m_gathered <= 0) return false;
  *length = static_cast<int>(m_gathered);
  m_gathered = 0;
  return true;
}

int CSvnpMotion::Update(bool motionEvent, DWORD nowMs) {
  bool state = m_last;
  if (motionEvent) {
    state = true;
    m_start = nowMs;
  } else if (m_last && nowMs - m_start > kMotionHoldMs) {
    state = false;
    m_start = nowMs;
  }
  if (state == m_last) return -1;
  m_last = state;
  return state ? 1 : 0;
}

bool SvnpKeepAliveDue(int lastSecond, int nowSecond) {
  int elapsed = nowSecond - lastSecond;
  if (elapsed < 0) elapsed += 60;
  return elapsed > kKeepAliveSeconds;
}

std::string SvnpErrorLogPath() { return QvRootPath(PATH_ASSERT_DIR) + "/SAMSUNG5_errLog.txt"; }

void SvnpErrorLog(const char* line) {
  const std::string path = SvnpErrorLogPath();
  const long long size = QvFileSize(path.c_str());
  if (size >= 0 && size + static_cast<long long>(strlen(line)) > kErrorLogCap) return;
  QvAppendFileNoFollow(path.c_str(), line);
}

CSVNPReceiver2::CSVNPReceiver2() = default;

CSVNPReceiver2::~CSVNPReceiver2() { Stop(); }

void CSVNPReceiver2::RegisterVideoDataCallBack(fnDataCallback fn, void* context) {
  m_VideoFunc = fn;
  m_VideoContext = context;
}

void CSVNPReceiver2::RegisterMDStatusCallBack(fnMotionCallback fn, long channel, long id) {
  m_MDStatusFunc = fn;
  m_MDchannel = channel;
  m_MDID = id;
}

void CSVNPReceiver2::SetChObjID(int type, int channel, const BYTE* id) {
  if (id == nullptr) return;
  if (type == SVNP_OTYPE_CAMERA) {
    memcpy(m_sObjIDCam, id, kSvnpObjectIdSize);
    return;
  }
  SetObjID(type, channel, id);
}

void CSVNPReceiver2::SetObjID(int type, int channel, const BYTE* id) {
  if (id == nullptr || (channel != 1 && channel != 2)) return;
  BYTE* target = nullptr;
  switch (type) {
    case SVNP_OTYPE_ALARM_IN: target = channel == 1 ? m_sObjIDAlarmIn1 : m_sObjIDAlarmIn2; break;
    case SVNP_OTYPE_CHANNEL: target = channel == 1 ? m_sObjIDCh1 : m_sObjIDCh2; break;
    case SVNP_OTYPE_ALARM_OUT: target = channel == 1 ? m_sObjIDAlarmOut1 : m_sObjIDAlarmOut2; break;
    default: return;
  }
  memcpy(target, id, kSvnpObjectIdSize);
}

void CSVNPReceiver2::SetVideoSetting(int channel, const SVNP_VIDEO_SETTING& setting) {
  if (channel == 1) m_VideoSetting1 = setting;
  if (channel == 2) m_VideoSetting2 = setting;
}

const BYTE* CSVNPReceiver2::StreamObject(eCompressType type) const {
  switch (type) {
    case COMPRESS_MJPEG: return m_sObjIDMJPEG;
    case COMPRESS_MPEG4: return m_sObjIDMPEG4;
    case COMPRESS_H264: return m_sObjIDH264;
    default: return nullptr;
  }
}

int CSVNPReceiver2::Stop() {
  if (!ThreadExists()) return 0;
  // A media read waits for the camera; while the worker has not reached the
  // stream yet, its device reads (login, object list) too.
  m_SVNPDevice.ShutdownMedia();
  if (!m_streaming.load()) m_SVNPDevice.ShutdownDevice();
  CCamReceiver::Stop();
  return 1;
}

int CSVNPReceiver2::Connect() {
  if (m_SVNPDevice.IsConnected()) return -2;
  int result = m_SVNPDevice.Connect(m_HostIP.c_str(), m_Port, m_UserName.c_str(), m_Password.c_str(), false);
  while (result == SVNP_ERR_RES_LOGIN_USER_CONFLICT) {
    if (WaitStop(kRetryPauseMs)) break;
    result = m_SVNPDevice.Connect(m_HostIP.c_str(), m_Port, m_UserName.c_str(), m_Password.c_str(), true);
  }
  return result;
}

int CSVNPReceiver2::Disconnect() {
  if (!m_SVNPDevice.IsConnected()) return 1;
  const int result = m_SVNPDevice.Disconnect();
  if (result != 0) {
    QV_ASSERT_FAILF("SVNP disconnect %d", result);
    return 0;
  }
  return 1;
}

bool CSVNPReceiver2::ReadMediaReply(SVNP_PACKET& packet, bool stopAtFailure, int assertLine) {
  for (int i = 0; i < kReplyReads; ++i) {
    if (m_SVNPDevice.ReceiveSVNPPacket(packet) < 0) {
      QV_ASSERT_FAILF("SVNP media reply not read (%d)", assertLine);
      if (stopAtFailure) return false;
      continue;
    }
    if (packet.stHeader.command_ID == SVNP_CMD_MEDIA_REQUEST) break;
  }
  return true;
}

namespace {

void FillMediaRequest(SVNP_REQUEST& request, uint8_t cmd, uint8_t mode, const BYTE* object, bool pair) {
  BYTE body[kSvnpMediaRequestSize] = {};
  body[0] = cmd;
  body[1] = mode;
  if (object != nullptr) memcpy(body + 2, object, kSvnpObjectIdSize);
  if (pair) body[105] = kSvnpConnPairId;
  request.nCommand1 = SVNP_CMD_MEDIA_REQUEST;
  request.nCommand2 = 0;
  request.SetData(body, sizeof(body));
}

SVNP_RESPONSE* ResponseOf(const SVNP_PACKET& packet) {
  auto* response = new SVNP_RESPONSE;
  response->nCommand1 = packet.stHeader.command_ID;
  response->nCommand2 = packet.stHeader.command_sub;
  response->nSeqID = packet.stHeader.sequence;
  if (packet.GetDataSize() > 0) response->SetData(packet.GetData(), packet.GetDataSize());
  return response;
}

}  // namespace

int CSVNPReceiver2::StartMediaRequest(eCompressType type) {
  m_SVNPRequst.ReleaseData();
  if (!m_SVNPDevice.IsConnected()) return 1;
  const BYTE* object = StreamObject(type);
  if (object == nullptr) return 0;
  FillMediaRequest(m_SVNPRequst, 0, 3, object, true);
  m_SVNPRequst.nSeqID = 0;
  if (m_SVNPDevice.SendRequest(m_SVNPRequst) != 0) return 0;
  SVNP_PACKET packet;
  ReadMediaReply(packet, false, 542);
  OnResponse(ResponseOf(packet));
  return 1;
}

int CSVNPReceiver2::StopMediaRequest(eCompressType type) {
  m_SVNPRequst.ReleaseData();
  if (!m_SVNPDevice.IsConnected()) return 1;
  const BYTE* object = StreamObject(type);
  if (object == nullptr) {
    QV_ASSERT_FAILF("SVNP close of compression %d", static_cast<int>(type));
    return 0;
  }
  FillMediaRequest(m_SVNPRequst, SVNP_MREQ_CLOSE, 0, object, false);
  m_SVNPRequst.nSeqID = m_nSeqID++;
  if (m_SVNPDevice.SendRequest(m_SVNPRequst) != 0) return 0;
  SVNP_PACKET packet;
  if (!ReadMediaReply(packet, true, 622)) return 0;
  OnResponse(ResponseOf(packet));
  return 1;
}

void CSVNPReceiver2::OnResponse(SVNP_RESPONSE* response) {
  if (response == nullptr) return;
  const BYTE* body = response->GetData();
  const int length = response->GetDataSize();
  if (body != nullptr && length > 0) {
    if (response->nCommand1 == SVNP_CMD_GET_OBJECTLIST_ADV && length >= 2) {
      const int count = SvnpGet16(body);
      for (int i = 0; i < count; ++i) {
        const long long at = kSvnpObjectListHead + static_cast<long long>(i) * kSvnpObjectRecordSize;
        if (at + kSvnpObjectRecordSize > length) break;
        const BYTE* record = body + at;
        const std::string name(
            reinterpret_cast<const char*>(record + kSvnpObjectNameOffset),
            strnlen(reinterpret_cast<const char*>(record + kSvnpObjectNameOffset), kSvnpObjectNameSize));
        BYTE* target = name.find("Video0") != std::string::npos   ? m_sObjIDMJPEG
                       : name.find("Video1") != std::string::npos ? m_sObjIDH264
                       : name.find("Video2") != std::string::npos ? m_sObjIDMPEG4
                                                                  : nullptr;
        if (target != nullptr) memcpy(target, record + 1, kSvnpObjectIdSize);
      }
    } else if (response->nCommand1 == SVNP_CMD_VIDEO_INFO && response->nCommand2 == 2 &&
               length >= kSvnpVideoSettingSize) {
      const SVNP_VIDEO_SETTING setting = SvnpVideoSettingFromArray(body);
      SetVideoSetting(setting.Object_ID[8] == 1 ? 1 : 2, setting);
    }
  }
  delete response;
}

void CSVNPReceiver2::OnEvent(uint8_t command, const BYTE* body, int length) {
  if (command != SVNP_CMD_VIDEO_INFO_CHANGED || body == nullptr || length < 12) return;
  SVNP_VIDEO_SETTING setting;
  memcpy(setting.Object_ID, body, kSvnpObjectIdSize);
  setting.ChangedType = 15;
  const int codecs = body[10];
  const int current = body[11];
  long long at = 12;
  for (int c = 1; c <= codecs; ++c) {
    if (at + 10 > length) break;
    const BYTE* codec = body + at;
    const int rates = codec[6], sizes = codec[8];
    const long long ratesAt = at + 10, sizesAt = ratesAt + 2LL * rates;
    if (c == current) {
      setting.Codec_type = SvnpGet16(codec + 2);
      setting.Quality = codec[5];
      const int rate = codec[7], size = codec[9];
      if (rate >= 1 && rate <= rates && ratesAt + 2LL * rate <= length)
        setting.Frame_rate = SvnpGet16(body + ratesAt + 2LL * (rate - 1));
      if (size >= 1 && size <= sizes && sizesAt + 4LL * size <= length) {
        setting.Width = SvnpGet16(body + sizesAt + 4LL * (size - 1));
        setting.Height = SvnpGet16(body + sizesAt + 4LL * (size - 1) + 2);
      }
    }
    at = sizesAt + 4LL * sizes;
  }
  SetVideoSetting(setting.Object_ID[8] == 1 ? 1 : 2, setting);
}

void CSVNPReceiver2::Fail() {
  if (!StopMediaRequest(m_CompressType)) QV_ASSERT_FAILF("SVNP stream not closed after a failure");
  m_SVNPRequst.ReleaseData();
}

void CSVNPReceiver2::HandleMedia(SVNP_MEDIA_PACKET& packet) {
  if (packet.stHeader.media_type == SVNP_MEDIA_VIDEO) {
    int length = 0;
    if (m_assembler.Take(packet.stHeader, m_SVNPDevice.Buffer(), &length) && m_VideoFunc != nullptr)
      m_VideoFunc(m_assembler.Data(), length, FALSE, GetMsCount(), m_VideoContext);
    return;
  }
  if (packet.stHeader.media_type != SVNP_MEDIA_AUDIO) return;
  const int size = packet.GetDataSize();
  if (size > kMaxAudioBlock) {
    AbnormalSize(m_modelName, "Audio", size);
    return;
  }
  if (size > 0 && m_VideoFunc != nullptr) m_VideoFunc(packet.GetData(), size, TRUE, GetMsCount(), m_VideoContext);
}

void CSVNPReceiver2::ServeDevice() {
  if (!m_SVNPDevice.IsConnected()) return;
  const int now = CurrentSecond();
  if (m_SVNPDevice.DeviceReadable(10)) {
    SVNP_PACKET packet;
    const int result = m_SVNPDevice.ReceiveSVNPPacket(packet);
    if (result >= 0 && packet.stHeader.command_ID == SVNP_CMD_VIDEO_INFO_CHANGED)
      OnEvent(packet.stHeader.command_ID, packet.GetData(), packet.GetDataSize());
    const int change = m_motion.Update(result == CSVNPDevice::kMotionEvent, GetMsCount());
    if (change >= 0 && m_MDStatusFunc != nullptr) m_MDStatusFunc(m_MDID, change == 1 ? TRUE : FALSE);
  }
  if (SvnpKeepAliveDue(m_ctPreSecond, now)) {
    m_ctPreSecond = now;
    m_SVNPDevice.SendAlive();
  }
}

void CSVNPReceiver2::RunStream() {
  for (;;) {
    if (StopPending()) return;
    const int result = Connect();
    if (result == 0) {
      ResetSeqID();
      m_SVNPRequst.ReleaseData();
      m_SVNPRequst.nCommand1 = SVNP_CMD_GET_OBJECTLIST_ADV;
      m_SVNPRequst.nCommand2 = 0;
      m_SVNPRequst.nSeqID = m_nSeqID++;
      if (m_SVNPDevice.SendRequest(m_SVNPRequst) == 0) break;
      Disconnect();
    } else if (result != SVNP_ERR_RES_LOGIN_USER_CONFLICT) {
      Fail();
      return;
    }
    if (WaitStop(kRetryPauseMs)) return;
  }
  SVNP_PACKET list;
  if (m_SVNPDevice.ReceiveSVNPPacket(list) >= 0) OnResponse(ResponseOf(list));
  if (WaitStop(10)) return;
  if (!StartMediaRequest(m_CompressType)) {
    Fail();
    return;
  }
  m_streaming = true;
  m_ctPreSecond = CurrentSecond();
  SVNP_MEDIA_PACKET packet;
  for (;;) {
    if (StopPending()) {
      if (!StopMediaRequest(m_CompressType)) QV_ASSERT_FAILF("SVNP stream not closed at the stop");
      m_SVNPRequst.ReleaseData();
      return;
    }
    int pause = 0;
    if (m_SVNPDevice.TakePending(&pause) && pause > 0) SleepMs(static_cast<DWORD>((pause + 999) / 1000));
    const int read = m_SVNPDevice.ReceiveMediaPacket(packet);
    if (packet.stHeader.payload_length > kSvnpMaxLength)
      AbnormalSize(m_modelName, "Video", packet.stHeader.payload_length);
    if (read == 0) HandleMedia(packet);
    ServeDevice();
    SleepMs(1);
  }
}
