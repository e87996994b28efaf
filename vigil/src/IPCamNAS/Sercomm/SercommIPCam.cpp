#include "IPCamNAS/Sercomm/SercommIPCam.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "IPCamNAS/CamKit/CamModelTable.h"
#include "IPCamNAS/CamKit/CamRtsp.h"
#include "IPCamNAS/CamKit/CamText.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"
#include "core/DataCallback.h"

namespace {

constexpr int kParameterTries = 3;
constexpr DWORD kNoModelBuffer = 0x50000;

// 32 when the session's description names "G726-32" and not "G726-16".
int G726RateOf(const char* sdp) {
  if (sdp == nullptr || strstr(sdp, "G726-16") != nullptr) return 16;
  return strstr(sdp, "G726-32") != nullptr ? 32 : 16;
}

}  // namespace

void SetSercommParamDefaultValue(SERCOMM_GENERAL_PARAM* param) {
  if (param == nullptr) return;
  memset(param, 0, sizeof(*param));
  static const int32_t kSizes[8][2] = {{160, 120},  {320, 240},   {640, 480}, {720, 480},
                                       {1024, 768}, {1280, 1024}, {64, 48},   {128, 96}};
  param->supportedResolutionCount = 8;
  for (int i = 0; i < 8; ++i) {
    param->width[i] = kSizes[i][0];
    param->height[i] = kSizes[i][1];
  }
  snprintf(param->SYSTEM.host_name, sizeof(param->SYSTEM.host_name), "unknown");
  param->VIDEO = SERCOMM_VIDEO_PARAM_t{60, 0, 4, 4};
  param->MPEG4 = SERCOMM_MPEG4_PARAM_t{2, 1, 3, 4, 30, 0};
  param->JPEG = SERCOMM_JPEG_PARAM_t{2, 3, 30, 0};
  param->AUDIO = SERCOMM_AUDIO_PARAM_t{1, 1, 0, 0, 1, 0, 1, 1};
  param->CUSTOM.m_eVideoCompressType = COMPRESS_MJPEG;
}

BOOL ConvertHTTPString(const char* src, char* dst, int dstLen) {
  if (dst == nullptr || dstLen < 1) return FALSE;
  int n = 0;
  for (const char* p = src != nullptr ? src : ""; *p != '\0'; ++p) {
    const bool blank = *p == ' ';
    const int width = blank ? 3 : 1;
    if (n + width > dstLen - 1) break;
    if (blank) {
      memcpy(dst + n, "%20", 3);
    } else {
      dst[n] = *p;
    }
    n += width;
  }
  dst[n] = '\0';
  return n < dstLen ? TRUE : FALSE;
}

CSercommIPCam::CSercommIPCam()
    : m_pRTSPClient(nullptr),
      m_pIOHandler(nullptr),
      m_pMjpgReceiver(nullptr),
      m_G726kbps(16),
      m_currParam{},
      m_Protocol(LITE_PROTOCOL_NONE) {
  m_bAudioPacketReady = TRUE;
}

CSercommIPCam::~CSercommIPCam() {
  if (m_pRTSPClient != nullptr) QV_ASSERT_FAILF("Sercomm driver deleted while connected");
  StopStreams();
}

// Two, as the family has always answered; GetBrand knows the third.
int CSercommIPCam::GetBrandCount() { return 2; }
LITE_BRAND CSercommIPCam::GetBrand(int index) {
  static const LITE_BRAND kBrands[3] = {sm_SercommBrandList[0].Brand, sm_SercommBrandList[1].Brand,
                                        sm_SercommBrandList[2].Brand};
  return CamBrandAt(kBrands, 3, index, "Sercomm brand");
}
int CSercommIPCam::GetModelIndex(const char* modelName) { return SercommGetModelIndexByName(modelName); }

void CSercommIPCam::FnWrap_DataCallback(BYTE* buf, int len, BOOL isAudio, void* cam) {
  DataCallback(buf, len, isAudio, GetMsCount(), cam);
}

int CSercommIPCam::GetDINum() { return Row() ? Row()->DINum : 0; }
int CSercommIPCam::GetDONum() { return Row() ? Row()->DONum : 0; }

DWORD CSercommIPCam::EstimateVideoBufferSize() {
  const SERCOMM_MODEL_PARAM* row = Row();
  if (row == nullptr) {
    QV_ASSERT_FAILF("Sercomm model index %d", m_ModelIndex);
    return kNoModelBuffer;
  }
  return static_cast<DWORD>(row->MaxWidth * row->MaxHeight / 4);
}

BOOL CSercommIPCam::GetVideoPacketType(PacketType* type, DWORD startCode) {
  if (type == nullptr) return FALSE;
  if (m_CompressType == COMPRESS_MJPEG) {
    *type = kPACKET_TYPE_I;
  } else if (m_CompressType == COMPRESS_MPEG4) {
    // A sequence or object start (00 00 01 B0 or 00 00 01 00) leads a key picture.
    *type = startCode == 0xB0010000u || startCode == 0x00010000u ? kPACKET_TYPE_I : kPACKET_TYPE_P;
  } else {
    QV_ASSERT_FAILF("Sercomm compression %d", m_CompressType);
    *type = kPACKET_TYPE_NONE;
    return FALSE;
  }
  return TRUE;
}

BOOL CSercommIPCam::GetAudioPacketType(PacketType* type) {
  if (type == nullptr) return FALSE;
  switch (m_currParam.AUDIO.in_audio_type) {
    case 0: *type = kPACKET_TYPE_AG711_ALAW; return TRUE;
    case 1: *type = kPACKET_TYPE_AG711_MULAW; return TRUE;
    case 2: {
      // Sound comes only from the running session, whose description is
      // complete by now.
      int rate = m_G726kbps.load();
      if (rate == 0) {
        rate = G726RateOf(m_pRTSPClient != nullptr ? m_pRTSPClient->getSDPDescription() : nullptr);
        m_G726kbps = rate;
      }
      *type = rate == 32 ? kPACKET_TYPE_AG726_32 : kPACKET_TYPE_AG726_16;
      return TRUE;
    }
    default:
      QV_ASSERT_FAILF("Sercomm audio type %d", m_currParam.AUDIO.in_audio_type);
      *type = kPACKET_TYPE_NONE;
      return FALSE;
  }
}

BOOL CSercommIPCam::GetParameter(SERCOMM_GENERAL_PARAM* param) {
  const SERCOMM_MODEL_PARAM* row = Row();
  if (param == nullptr ||
      !sercommGetParameter(m_HostIP, m_Port, m_Base64Auth, param, row != nullptr ? row->Name : "")) {
    m_CompressType = COMPRESS_MPEG4;
    return FALSE;
  }
  const eCompressType chosen = param->CUSTOM.m_eVideoCompressType;
  if (chosen != COMPRESS_MJPEG && chosen != COMPRESS_MPEG4) QV_ASSERT_FAILF("Sercomm stored format %d", chosen);
  m_CompressType = chosen;
  return TRUE;
}

void CSercommIPCam::StopStreams() {
  if (m_pRTSPClient != nullptr) {
    m_pRTSPClient->Stop();
    delete m_pRTSPClient;
    m_pRTSPClient = nullptr;
  }
  if (m_pMjpgReceiver != nullptr) {
    m_pMjpgReceiver->Disconnect();
    delete m_pMjpgReceiver;
    m_pMjpgReceiver = nullptr;
  }
  if (m_pIOHandler != nullptr) {
    m_pIOHandler->Release();
    delete m_pIOHandler;
    m_pIOHandler = nullptr;
  }
}

bool CSercommIPCam::FindModel(const LITE_CONNECT_PARAM& param) {
  if (param.HostIP[0] == '\0') return false;
  if (m_ModelIndex < 0) m_ModelIndex = GetModelIndex(param.ModelName);
  return m_ModelIndex >= 0;
}

CCamDriver::ConnectStep CSercommIPCam::ReadCamera(const LITE_CONNECT_PARAM& param) {
  if (m_Base64Auth[0] == '\0') return ConnectStep::kFailed;
  m_Protocol = param.Protocol;
  if (m_Protocol == LITE_PROTOCOL_HTTP &&
      (strstr(param.ModelName, "PVC2300") != nullptr || strstr(param.ModelName, "WVC2300") != nullptr)) {
    m_Protocol = LITE_PROTOCOL_TCP;
  }
  const eCompressType before = m_CompressType;
  SercommGetCustomParam(&param, &m_currParam.CUSTOM);
  BOOL read = FALSE;
  for (int i = 0; i < kParameterTries && !read; ++i) read = GetParameter(&m_currParam);
  if (!read) return ConnectStep::kFailed;
  m_PrevCompressType = before;
  m_bCompressTypeChanged = TRUE;
  return ConnectStep::kNext;
}

void CSercommIPCam::StartMjpeg() {
  if (m_pMjpgReceiver != nullptr) {
    QV_ASSERT_FAILF("Sercomm MJPEG receiver left from the last connection");
    m_pMjpgReceiver->Disconnect();
    delete m_pMjpgReceiver;
  }
  m_pMjpgReceiver = new CSercommMjpgReceiver;
  m_pMjpgReceiver->RegisterVideoDataCallBack(FnWrap_DataCallback, this);
  m_pMjpgReceiver->RegisterMDCallBack(MotionCallback, GetID());
  m_pMjpgReceiver->SetAddress(m_HostIP);
  m_pMjpgReceiver->SetPort(static_cast<DWORD>(m_Port));
  m_pMjpgReceiver->SetBase64Auth(m_Base64Auth);
  m_pMjpgReceiver->Connect(m_Channel);
}

void CSercommIPCam::StartIOPoller(int di, int dout) {
  if (m_pIOHandler != nullptr) {
    QV_ASSERT_FAILF("Sercomm I/O poller left from the last connection");
    m_pIOHandler->Release();
    delete m_pIOHandler;
    m_pIOHandler = nullptr;
  }
  if (di > 0 || dout > 0) {
    m_pIOHandler = new CSercommIOHandler;
    m_pIOHandler->RegisterIOStatusCallBack(IOStatusCallback, this);
    m_pIOHandler->SetAddress(m_HostIP);
    m_pIOHandler->SetPort(static_cast<DWORD>(m_Port));
    m_pIOHandler->SetBase64Auth(m_Base64Auth);
    m_pIOHandler->Create(di, dout);
  }
}

CCamDriver::ConnectStep CSercommIPCam::StartReceivers(const LITE_CONNECT_PARAM&) {
  const int di = GetDINum();
  const int dout = GetDONum();
  const bool audioOn = m_currParam.AUDIO.audio_in == 1 && m_currParam.AUDIO.audio_mode == 1;
  const eCompressType format = m_currParam.CUSTOM.m_eVideoCompressType;
  if ((format == COMPRESS_MPEG4 || audioOn) && !StartRtsp(audioOn)) return ConnectStep::kFailed;
  if (format == COMPRESS_MJPEG) StartMjpeg();
  StartIOPoller(di, dout);
  return ConnectStep::kNext;
}

BOOL CSercommIPCam::StartRtsp(bool audioOn) {
  const bool mpeg4 = m_currParam.CUSTOM.m_eVideoCompressType == COMPRESS_MPEG4;
  const char* file = mpeg4 && !audioOn ? "video.sav" : !mpeg4 && audioOn ? "audio.sav" : "media.sav";
  const QvString url = QvString().Format("rtsp://%s:%s@%s/img/%s", CamPercentEncode(m_UserName, "-._~").c_str(),
                                         CamPercentEncode(m_Password, "-._~").c_str(), m_HostIP, file);
  if (m_pRTSPClient != nullptr) {
    m_pRTSPClient->Stop();
    delete m_pRTSPClient;
  }
  m_pRTSPClient = new CRTSPSourceImp;
  m_pRTSPClient->SetCallbackFunction(DataCallback, this);
  CamRtspWatchMain(*m_pRTSPClient, *this);
  m_pRTSPClient->setUrl(url.c_str());
  if (m_Protocol == LITE_PROTOCOL_TCP || m_Protocol == LITE_PROTOCOL_UDP || m_Protocol == LITE_PROTOCOL_HTTP) {
    CamRtspTransport(*m_pRTSPClient, m_Protocol, m_Port);
    if (m_Protocol == LITE_PROTOCOL_HTTP) m_pRTSPClient->setStreamUseTCP(TRUE);
  } else {
    QV_ASSERT_FAILF("Sercomm protocol %d", m_Protocol);
  }
  m_pRTSPClient->setVideoOnly(audioOn ? FALSE : TRUE);
  m_pRTSPClient->setUserName(m_UserName);
  m_pRTSPClient->setPassword(m_Password);
  m_pRTSPClient->SetRTPPaddingCallbackFunction(RTPPaddingCallback, reinterpret_cast<LPVOID>(GetID()));
  m_G726kbps = 0;
  if (!m_pRTSPClient->Start()) {
    QV_ASSERT_FAILF("Sercomm RTSP start");
    m_G726kbps = 16;
    return FALSE;
  }
  m_G726kbps = G726RateOf(m_pRTSPClient->getSDPDescription());
  return TRUE;
}
