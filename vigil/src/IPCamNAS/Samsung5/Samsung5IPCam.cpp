#include "IPCamNAS/Samsung5/Samsung5IPCam.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "IPCamNAS/CamKit/CamPacketTyping.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "IPCamNAS/CamKit/CamStoredFormat.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"
#include "core/DataCallback.h"
#include "core/IPCamInfo.h"

namespace {

constexpr DWORD kOrderMs = 5000;
constexpr DWORD kFocusStopMs = 10;
constexpr int kSlots = 32;

// The model lists: the answer of each row name, in table order.
struct ModelList {
  const char* names[10];
  int answers[10];
  int other;
};

int Lookup(const char* model, const ModelList& list) {
  if (!CamIsValidModelName(model)) return -1;
  if (kSamsung5Models.Prefix(model) < 0) return list.other;
  for (int i = 0; i < 10 && list.names[i] != nullptr; ++i) {
    if (strcmp(list.names[i], model) == 0) return list.answers[i];
  }
  return list.other;
}

const ModelList kNotMDBySVNP{{"SND-1010", "SNP-3430H", "SNB-1000"}, {1, 1, 1}, 0};
const ModelList kSupportMD{{"SNP-5200/H", "SNP-3430H", "SND-5080", "SNB-1000", "SND-1010", "SNV-5080R", "SNP-3120V",
                            "SNB-5000", "SNO-5080R", "SPE-100"},
                           {1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
                           0};
const ModelList kSupportIV{{"SND-5080", "SNB-5000", "SNV-5080R", "SNP-5200/H", "SNO-5080R"}, {1, 1, 1, 1, 1}, 0};
const ModelList kPTZType{{"SND-5080", "SNP-3120V", "SNV-5080R", "SNO-5080R", "SNP-3430H", "SNP-5200/H", "SNB-5000",
                          "SPE-100", "SNB-1000", "SND-1010"},
                         {2, 2, 2, 2, 2, 2, 2, 2, 0, 0},
                         -1};
const ModelList kDIType{{"SNP-3120V", "SND-5080", "SNV-5080R", "SNO-5080R", "SNP-5200/H", "SNB-5000", "SPE-100",
                         "SNP-3430H", "SNB-1000", "SND-1010"},
                        {0, 0, 0, 0, 0, 0, 0, 1, 1, 1},
                        -1};
const ModelList kDualReso{{"SNB-1000", "SND-1010", "SNP-3120V", "SNP-3430H", "SPE-100", "SND-5080", "SNB-5000",
                           "SNV-5080R", "SNP-5200/H", "SNO-5080R"},
                          {1, 1, 3, 3, 3, 4, 4, 4, 4, 4},
                          -1};
const ModelList kMJPEGRequest{{"SNP-5200/H", "SNP-3430H", "SND-5080", "SNB-1000", "SND-1010", "SNV-5080R", "SNP-3120V",
                               "SNB-5000", "SNO-5080R", "SPE-100"},
                              {3, 3, 3, 3, 3, 3, 3, 3, 3, 3},
                              -1};

}  // namespace

const CamPresetFile CSamsung5IPCam::kPresetFile = {"Samsung5PresetName.ini", CSamsung5IPCam::kPresets,
                                                   CSamsung5IPCam::kPresets};

int CSamsung5IPCam::Samsung5NotSupportMDBySVNP(const char* model) { return Lookup(model, kNotMDBySVNP); }
int CSamsung5IPCam::Samsung5SupportMD(const char* model) { return Lookup(model, kSupportMD); }
int CSamsung5IPCam::Samsung5SupportIV(const char* model) { return Lookup(model, kSupportIV); }
int CSamsung5IPCam::Samsung5GetPTZType(const char* model) { return Lookup(model, kPTZType); }
int CSamsung5IPCam::Samsung5GetDIType(const char* model) { return Lookup(model, kDIType); }
int CSamsung5IPCam::Samsung5GetDualResoValue(const char* model) { return Lookup(model, kDualReso); }
int CSamsung5IPCam::Samsung5GetMJPEGRequestType(const char* model) { return Lookup(model, kMJPEGRequest); }

CSamsung5IPCam::CSamsung5IPCam() {
  m_bAudioPacketReady = TRUE;
  m_dwDIAlert = 0;
  m_dwDOStatus = 0;
  const DWORD now = GetMsCount();
  m_low.Start(now);
  m_min.Start(now);
}

CSamsung5IPCam::~CSamsung5IPCam() {
  if (m_pVNPReceiverDual) m_pVNPReceiverDual->Stop();
  StopStreams();
}

int CSamsung5IPCam::GetDINum() { return Row() ? Row()->DINum : 0; }
int CSamsung5IPCam::GetDONum() { return Row() ? Row()->DONum : 0; }

bool CSamsung5IPCam::PtzTypeTwo() const { return Row() && Samsung5GetPTZType(Row()->Name) == 2; }

BOOL CSamsung5IPCam::Order(const QvString& path, bool typeTwo) {
  if (GetChStatus() == qvCamDisconnect) return FALSE;
  // Other PTZ types have no such order: nothing is sent.
  if (typeTwo && !PtzTypeTwo()) return FALSE;
  char reply[4096] = "";
  return Samsung5HttpGet(m_HostIP, m_Port, m_UserName, m_Password, path.c_str(), reply, sizeof(reply), nullptr,
                         kOrderMs);
}

void CSamsung5IPCam::Move(const char* direction) {
  Order(QvString().Format("/cgi-bin/ptz.cgi?mode=ptz&move=%s&speed=5", direction), true);
}

void CSamsung5IPCam::Focus(const char* direction) {
  if (GetChStatus() == qvCamDisconnect) return;
  Order(QvString().Format("/cgi-bin/ptz.cgi?focus=%s", direction), true);
  CamSleepMs(kFocusStopMs);
  Order(QvString("/cgi-bin/ptz.cgi?focus=stop"), false);
}

bool CSamsung5IPCam::SetDOLevel(int pin, bool on) {
  if (GetChStatus() == qvCamDisconnect || Row() == nullptr) return false;
  const int output = pin + 1;
  if (output < 1 || output > GetDONum()) return false;
  return SwitchOutput(pin, on, [&](DWORD next) {
    QvString path;
    if (strcmp(Row()->Name, "SPE-100") == 0) {
      path.Format(
          on ? "/cgi-bin/control.cgi?msubmenu=output&action=%d:/" : "/cgi-bin/control.cgi?msubmenu=output&action=%d:\\",
          output);
    } else {
      path.Format(
          on ? "/cgi-bin/control.cgi?msubmenu=output&action=%d:H" : "/cgi-bin/control.cgi?msubmenu=output&action=%d:L",
          output);
    }
    if (!Order(path, false)) return false;
    m_IOHandler.SetDOStatus(next);
    return true;
  });
}

void CSamsung5IPCam::SetPreset(BYTE number, const char* name) {
  if (GetChStatus() == qvCamDisconnect) return;
  Order(QvString().Format("/cgi-bin/ptz.cgi?savepresetno=%d", number + 1), true);
  if (number < kSlots)
    snprintf(m_PresetName[number], sizeof(m_PresetName[number]), "%s", CamPresetNameValue(name).c_str());
  if (!CamSavePresetName(kPresetFile, GetID(), number, name)) QV_ASSERT_FAILF("Samsung5 preset names not written");
}

void CSamsung5IPCam::ClearPreset(BYTE number) {
  if (GetChStatus() == qvCamDisconnect) return;
  Order(QvString().Format("/cgi-bin/ptz.cgi?deletepresetno=%d", number + 1), true);
  if (number < kSlots) m_PresetName[number][0] = '\0';
  if (!CamSavePresetName(kPresetFile, GetID(), number, "")) QV_ASSERT_FAILF("Samsung5 preset names not written");
}

void CSamsung5IPCam::GoToPreset(BYTE number) {
  Order(QvString().Format("/cgi-bin/ptz.cgi?movepresetno=%d", number + 1), true);
}

const TCHAR* CSamsung5IPCam::GetPresetName(int number) {
  static const TCHAR kNone[] = "";
  return number >= 0 && number < kPresets ? m_PresetName[number] : kNone;
}

BOOL CSamsung5IPCam::SyncPresetPoint() {
  CamLoadPresetNames(kPresetFile, GetID(), m_PresetName);
  return TRUE;
}

std::unique_ptr<CSVNPReceiver2> CSamsung5IPCam::MakeReceiver(fnDataCallback fn, eCompressType type) {
  std::unique_ptr<CSVNPReceiver2> receiver(new CSVNPReceiver2);
  receiver->RegisterVideoDataCallBack(fn, this);
  if (fn != DualStreamDataCallback && Samsung5NotSupportMDBySVNP(Row()->Name) == 0 && Row()->SupportMotionDetect)
    receiver->RegisterMDStatusCallBack(MotionCallback, m_Channel, GetID());
  receiver->setPort(m_DevicePort);
  receiver->setUserName(m_UserName);
  receiver->setPassword(m_Password);
  receiver->setIP(m_HostIP);
  receiver->setVideoFormat(type);
  receiver->SetModelName(QvString(Row()->Name));
  return receiver;
}

void CSamsung5IPCam::StopMain() {
  if (!m_pVNPReceiver) return;
  // The worker closes its stream before the device logs out.
  if (!m_pVNPReceiver->Stop()) QV_ASSERT_FAILF("Samsung5 main receiver not running at its stop");
  if (!m_pVNPReceiver->Disconnect()) QV_ASSERT_FAILF("Samsung5 main receiver not disconnected");
  m_pVNPReceiver.reset();
}

bool CSamsung5IPCam::FindModel(const LITE_CONNECT_PARAM& param) {
  if (m_ModelIndex < 0) m_ModelIndex = GetModelIndex(param.ModelName);
  return Row() != nullptr && param.HostIP[0] != '\0';
}

eCompressType CSamsung5IPCam::StoredFormat(const LITE_CONNECT_PARAM& param) {
  CAMERA_PARAM_INI wanted{};
  wanted.VideoFormatInIni = TRUE;
  wanted.EnableAudioInIni = TRUE;
  return CamStoredFormat(param, wanted, COMPRESS_MPEG4, Row()->AudioCodec != 0);
}

CCamDriver::ConnectStep CSamsung5IPCam::ReadCamera(const LITE_CONNECT_PARAM& param) {
  const LITE_MODEL_PARAM* row = Row();
  char page[2048] = "";
  if (Samsung5HttpGet(m_HostIP, m_Port, m_UserName, m_Password, "/cgi-bin/basic.cgi?msubmenu=ip&action=view", page,
                      sizeof(page))) {
    char port[32] = "";
    m_DevicePort = Samsung5GetOptionsAsString(page, "deviceport", port, sizeof(port)) ? atoi(port) : kDefaultDevicePort;
  }
  m_dwAudioCodec = row->AudioCodec;
  m_bAudioEnable = row->AudioCodec != 0 ? TRUE : FALSE;
  m_dwPTZCaps = row->PTZCaps;
  if (row->PTZCaps != 0) CamLoadPresetNames(kPresetFile, GetID(), m_PresetName);

  const eCompressType format = StoredFormat(param);
  {
    CQvAutoLock data(&m_csData);
    m_bH264IFrameNoHeader = FALSE;
    m_PrevCompressType = m_CompressType;
    if (format == COMPRESS_MJPEG || format == COMPRESS_MPEG4 || format == COMPRESS_H264) m_CompressType = format;
    m_bCompressTypeChanged = TRUE;
    m_dwAudioCodec = kPACKET_TYPE_AG711;
  }
  if (format != COMPRESS_MJPEG && format != COMPRESS_MPEG4 && format != COMPRESS_H264) {
    QV_ASSERT_FAILF("Samsung5 saved stream format %d", static_cast<int>(format));
    return ConnectStep::kFailed;
  }
  m_ConnectFormat = format;
  return param.Protocol == LITE_PROTOCOL_TCP ? ConnectStep::kNext : ConnectStep::kFailed;
}

CCamDriver::ConnectStep CSamsung5IPCam::StartReceivers(const LITE_CONNECT_PARAM& param) {
  const LITE_MODEL_PARAM* row = Row();
  const eCompressType format = m_ConnectFormat;
  m_pVNPReceiver = MakeReceiver(format == COMPRESS_MJPEG ? OriCallback : DataCallback, format);
  if (!m_pVNPReceiver->Start()) return ConnectStep::kFailed;
  if (Samsung5NotSupportMDBySVNP(row->Name) == 1) {
    m_MDReceiver.Connect(Samsung5SupportIV(row->Name), Samsung5SupportMD(row->Name), m_HostIP, m_Port, m_UserName,
                         m_Password, m_Channel, MotionCallback, GetID());
  }
  if (GetDINum() > 0 || GetDONum() >= 1) {
    m_IOHandler.RegisterIOStatusCallBack(IOStatusCallback, this);
    m_IOHandler.SetAddress(m_HostIP);
    m_IOHandler.SetPort(static_cast<DWORD>(m_Port));
    m_IOHandler.SetUsernamePassword(m_UserName, m_Password);
    m_IOHandler.Create(GetDINum(), GetDONum(), Samsung5GetDIType(param.ModelName));
  }
  return ConnectStep::kNext;
}

void CSamsung5IPCam::StopStreams() {
  m_IOHandler.Release();
  m_MDReceiver.Disconnect();
  StopMain();
}

BOOL CSamsung5IPCam::OnDualStreamingConnect(DUAL_STREAM_TYPE kind) {
  if (!IsSubStreamKind(kind)) {
    QV_ASSERT_FAILF("Samsung5 sub-stream kind %d", static_cast<int>(kind));
    return FALSE;
  }
  if (m_HostIP[0] == '\0' || Row() == nullptr) return FALSE;
  if (GetDualStreamingConnectStatus(kDUAL_STREAM_CIF) != qvCamDisconnect) return TRUE;
  SetDualStreamingConnectStatus(kDUAL_STREAM_CIF, qvCamConnecting);
  SetDualStreamingConnectStatus(kDUAL_STREAM_QCIF, qvCamConnecting);
  {
    CMutexLock lock(m_csFeeder);
    const DWORD now = GetMsCount();
    m_low.Start(now);
    m_min.Start(now);
  }
  if (m_CompressType != COMPRESS_MJPEG) {
    m_bIsUseOriSubStreamEnable = false;
    if (m_pVNPReceiverDual) {
      m_pVNPReceiverDual->Stop();
      m_pVNPReceiverDual->Disconnect();
    }
    m_pVNPReceiverDual = MakeReceiver(DualStreamDataCallback, COMPRESS_MJPEG);
    if (!m_pVNPReceiverDual->Start()) {
      m_pVNPReceiverDual->Stop();
      return FALSE;
    }
    return TRUE;
  }
  // The main receiver was set up with OriCallback for an MJPEG stream.
  m_bIsUseOriSubStreamEnable = true;
  return TRUE;
}

BOOL CSamsung5IPCam::OnDualStreamingDisconnect(DUAL_STREAM_TYPE kind) {
  if (!IsSubStreamKind(kind)) {
    QV_ASSERT_FAILF("Samsung5 sub-stream kind %d", static_cast<int>(kind));
    return FALSE;
  }
  if (GetDualStreamingConnectStatus(kind) == qvCamDisconnect) return TRUE;
  if (m_pVNPReceiverDual) {
    m_pVNPReceiverDual->Stop();
    if (!m_pVNPReceiverDual->Disconnect()) QV_ASSERT_FAILF("Samsung5 sub-stream receiver not disconnected");
    m_pVNPReceiverDual.reset();
  }
  m_bIsUseOriSubStreamEnable = false;
  SetDualStreamingConnectStatus(kind, qvCamDisconnect);
  return TRUE;
}

void CSamsung5IPCam::Feed(BYTE* data, int length, BOOL isAudio, DWORD time) {
  const DWORD now = GetMsCount();
  bool low = false, min = false;
  {
    CMutexLock lock(m_csFeeder);
    low = m_low.Due(now);
    min = m_min.Due(now);
    if (low) m_low.Delivered(now, length);
    if (min) m_min.Delivered(now, length);
  }
  if (low) CIFDataCallback(data, length, isAudio, time, this);
  if (min) QCIFDataCallback(data, length, isAudio, time, this);
}

void CSamsung5IPCam::DualStreamDataCallback(BYTE* data, int length, BOOL isAudio, DWORD time, void* context) {
  static_cast<CSamsung5IPCam*>(context)->Feed(data, length, isAudio, time);
}

void CSamsung5IPCam::OriCallback(BYTE* data, int length, BOOL isAudio, DWORD time, void* context) {
  auto* self = static_cast<CSamsung5IPCam*>(context);
  if (self->m_bIsUseOriSubStreamEnable.load()) self->Feed(data, length, isAudio, time);
  DataCallback(data, length, isAudio, time, context);
}

BOOL CSamsung5IPCam::GetVideoPacketType(PacketType* type, const BYTE* frame, int length) {
  if (type == nullptr) return FALSE;
  if (Row() == nullptr) {
    QV_ASSERT_FAILF("Samsung5 model index %d", m_ModelIndex);
    *type = kPACKET_TYPE_NONE;
    return FALSE;
  }
  const CamMpeg4Rule rule = m_bIFrameNoHeaderB6 ? CAM_MPEG4_HEADERS_OR_INTRA_B6 : CAM_MPEG4_HEADERS;
  *type = frame != nullptr && length > 0
              ? static_cast<PacketType>(CamVideoFrameType(m_CompressType, frame, length, rule))
              : kPACKET_TYPE_NONE;
  return *type != kPACKET_TYPE_NONE;
}

BOOL CSamsung5IPCam::GetAudioPacketType(PacketType* type) {
  if (type == nullptr) return FALSE;
  if (Row() == nullptr) {
    QV_ASSERT_FAILF("Samsung5 model index %d", m_ModelIndex);
    *type = kPACKET_TYPE_NONE;
    return FALSE;
  }
  if (m_dwAudioCodec == kPACKET_TYPE_AG711) *type = kPACKET_TYPE_AG711;
  return *type != kPACKET_TYPE_NONE;
}
