#include "IPCamNAS/Orvel/OrvelIPCam.h"

#include <cstdlib>
#include <cstring>

#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "IPCamNAS/Orvel/OrvelIPCamInfo.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"

namespace {
constexpr long kAudioBlock = 8000;

// A port named on the device page, or the value kept.
void ReadPort(const char* page, const char* key, int* port) {
  char text[16] = "";
  if (!OrvelGetOptionsAsString2(page, key, text, sizeof(text))) return;
  const int value = atoi(text);
  if (value > 0 && value <= 65535) *port = value;
}
}  // namespace

COrvelIPCam::COrvelIPCam()
    : m_dwAudioCodec(0), m_bAudioEnable(FALSE), m_iIPViewPort(5100), m_iAVControlPort(5000), m_iAVStreamingPort(5001) {
  strcpy(m_DefaultVideoFormat, "jpeg");
  m_bAudioPacketReady = TRUE;
}

COrvelIPCam::~COrvelIPCam() {
  m_AudioReceiver2.Disconnect();
  // The MPEG-4 receiver starts the UDP audio: it stops first.
  m_Mpeg4Receiver.Disconnect();
  m_AudioReceiver.Disconnect();
  m_MjpegReceiver.Disconnect();
}

const char* COrvelIPCam::Model() const {
  return m_ModelIndex >= 0 && m_ModelIndex < kOrvelModelCount ? sm_OrvelModelParam[m_ModelIndex].Name : "";
}

void COrvelIPCam::GetPresetParam(int& maxPresetNum, BOOL& hasIndex) {
  maxPresetNum = 0;
  hasIndex = FALSE;
}

ORVEL_COMMAND_BLOCK COrvelIPCam::TCPCommand(int code, const QvString& value) {
  ORVEL_COMMAND_BLOCK block;
  OrvelCommandExchange(m_HostIP, m_iIPViewPort, static_cast<uint32_t>(code), value.c_str(), &block);
  return block;
}

bool COrvelIPCam::FindModel(const LITE_CONNECT_PARAM& param) {
  if (m_ModelIndex < 0) m_ModelIndex = GetModelIndex(param.ModelName);
  return m_ModelIndex >= 0 && m_ModelIndex < kOrvelModelCount;
}

CCamDriver::ConnectStep COrvelIPCam::ReadCamera(const LITE_CONNECT_PARAM&) {
  const CamHttpTarget cam{m_HostIP, m_Port, m_Base64Auth};
  char page[2048] = "";
  if (!CamHttpRead(cam, "/system.cgi", page, sizeof(page), CamTiming().recvMs)) {
    if (!CamHttpRead(cam, "/getDeviceInfo.asp", page, sizeof(page), CamTiming().recvMs)) return ConnectStep::kFailed;
    ReadPort(page, "MD-CONTROL-PORT", &m_iAVControlPort);
    ReadPort(page, "MD-STREAM-PORT", &m_iAVStreamingPort);
    ReadPort(page, "IPV-SERVER-PORT", &m_iIPViewPort);
  }
  const LITE_MODEL_PARAM& row = sm_OrvelModelParam[m_ModelIndex];
  if (OrvelIsAudioSwitchModel(row.Name)) {
    strcpy(m_DefaultVideoFormat, "jpeg");
    char audio[2048] = "";
    char value[16] = "";
    if (CamHttpRead(cam, "/iaudio.cgi", audio, sizeof(audio), CamTiming().recvMs) &&
        OrvelGetOptionsAsString2(audio, "Audio", value, sizeof(value))) {
      m_bAudioEnable = atoi(value);
    }
  } else if (strcmp(row.VideoCodecDesc, "MPEG4") == 0) {
    strcpy(m_DefaultVideoFormat, "mpeg4");
    // The camera's own motion detection feeds the headers' motion flags;
    // a camera that refuses still streams.
    TCPCommand(KESTRAN_IPV_MD_START, "1");
  } else {
    strcpy(m_DefaultVideoFormat, "jpeg");
  }
  if (!OrvelIsAudioSwitchModel(row.Name)) {
    const bool audio = strcmp(row.AudioCodecDesc, "ADPCM") == 0;
    m_dwAudioCodec = audio ? qvACodecPCM : 0;
    m_bAudioEnable = audio ? TRUE : FALSE;
  }
  m_dwPTZCaps = row.PTZCaps;

  m_PrevCompressType = m_CompressType;
  m_bCompressTypeChanged = TRUE;
  m_CompressType = strcmp(m_DefaultVideoFormat, "mpeg4") == 0 ? COMPRESS_MPEG4 : COMPRESS_MJPEG;
  return ConnectStep::kNext;
}

CCamDriver::ConnectStep COrvelIPCam::StartReceivers(const LITE_CONNECT_PARAM&) {
  if (m_CompressType == COMPRESS_MPEG4) {
    QvString login;
    login.Format("%s:%s", m_UserName, m_Password);
    return m_Mpeg4Receiver.Connect(m_ModelIndex, m_HostIP, login.c_str(), m_iAVStreamingPort, m_Channel,
                                   static_cast<long>(EstimateVideoBufferSize()), DataCallback, MotionCallback, GetID(),
                                   this, m_iAVControlPort, &m_AudioReceiver)
               ? ConnectStep::kNext
               : ConnectStep::kFailed;
  }
  const LITE_MODEL_PARAM& row = sm_OrvelModelParam[m_ModelIndex];
  if (row.SupportMotionDetect) m_MjpegReceiver.SetMotionDataCallBack(MotionCallback, GetID());
  if (!m_MjpegReceiver.Connect(m_ModelIndex, m_HostIP, m_Base64Auth, m_Port, m_Channel,
                               static_cast<long>(EstimateVideoBufferSize()), DataCallback, this)) {
    return ConnectStep::kFailed;
  }
  if (m_bAudioEnable && OrvelIsHttpAudioModel(row.Name)) {
    m_dwAudioCodec = qvACodecPCM;
    if (!m_AudioReceiver2.Connect(m_ModelIndex, m_HostIP, m_Base64Auth, m_Port, m_Channel, kAudioBlock, DataCallback,
                                  this)) {
      return ConnectStep::kFailed;
    }
  }
  return ConnectStep::kNext;
}

void COrvelIPCam::StopStreams() {
  m_AudioReceiver2.Disconnect();
  // The MPEG-4 receiver starts the UDP audio from its own thread: stopped
  // first, it cannot start one after the audio receiver was stopped.
  m_Mpeg4Receiver.Disconnect();
  m_AudioReceiver.Disconnect();
  m_MjpegReceiver.Disconnect();
}

BOOL COrvelIPCam::GetVideoPacketType(PacketType* type, DWORD firstFourBytes) {
  if (type == nullptr) return FALSE;
  *type = kPACKET_TYPE_NONE;
  if (m_ModelIndex < 0 || m_ModelIndex >= kOrvelModelCount) {
    QV_ASSERT_FAILF("Orvel model index %d", m_ModelIndex);
  } else if (m_CompressType == COMPRESS_MJPEG) {
    *type = kPACKET_TYPE_I;
  } else if (m_CompressType == COMPRESS_MPEG4) {
    const bool key = firstFourBytes == 0xB0010000u || firstFourBytes == 0xB3010000u || firstFourBytes == 0x00010000u;
    *type = key ? kPACKET_TYPE_I : kPACKET_TYPE_P;
  }
  return *type != kPACKET_TYPE_NONE;
}

BOOL COrvelIPCam::GetAudioPacketType(PacketType* type) {
  if (type == nullptr) return FALSE;
  if (m_ModelIndex < 0 || m_ModelIndex >= kOrvelModelCount) {
    QV_ASSERT_FAILF("Orvel model index %d", m_ModelIndex);
  } else if (OrvelIsHttpAudioModel(Model())) {
    *type = kPACKET_TYPE_16KPCM_16_1CH;
  } else {
    *type = kPACKET_TYPE_ADPCM8K8bit;
  }
  return *type != kPACKET_TYPE_NONE;
}

BOOL COrvelIPCam::GetSubStreamParam(LITE_CONNECT_PARAM* param, SUB_STREAM_PARAM* sub) {
  return OrvelGetSubStreamParam(param, sub);
}

BOOL COrvelIPCam::OnDualStreamingConnect(DUAL_STREAM_TYPE kind) {
  if (m_ModelIndex < 0 || m_ModelIndex >= kOrvelModelCount || !OrvelIsSupportDualStreamModel(Model())) return FALSE;
  if (!IsSubStreamKind(kind)) {
    QV_ASSERT_FAILF("Orvel sub-stream kind %d", kind);
    return FALSE;
  }
  if (GetDualStreamingConnectStatus(kind) != qvCamDisconnect) return TRUE;
  SetDualStreamingConnectStatus(kDUAL_STREAM_CIF, qvCamConnecting);
  SetDualStreamingConnectStatus(kDUAL_STREAM_QCIF, qvCamConnecting);
  m_MjpegReceiver.SetSubStreamDataCallBack(CIFDataCallback, QCIFDataCallback);
  return TRUE;
}

BOOL COrvelIPCam::OnDualStreamingDisconnect(DUAL_STREAM_TYPE kind) {
  if (GetDualStreamingConnectStatus(kind) == qvCamDisconnect) return TRUE;
  if (m_MjpegReceiver.ThreadExists()) m_MjpegReceiver.SetSubStreamDataCallBack(nullptr, nullptr);
  SetDualStreamingConnectStatus(kDUAL_STREAM_CIF, qvCamDisconnect);
  SetDualStreamingConnectStatus(kDUAL_STREAM_QCIF, qvCamDisconnect);
  return TRUE;
}
