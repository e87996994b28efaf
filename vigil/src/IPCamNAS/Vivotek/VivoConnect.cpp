// The driver's connect and disconnect: the camera's parameters over its
// CGI, then one receiver by the model's series.
#include <cstdio>
#include <cstring>

#include <memory>

#include "IPCamNAS/CamKit/CamText.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "IPCamNAS/Vivotek/Vivo3000Client.h"
#include "IPCamNAS/Vivotek/Vivo6000Client.h"
#include "IPCamNAS/Vivotek/VivoHttpHelper.h"
#include "IPCamNAS/Vivotek/VivoIOHandler.h"
#include "IPCamNAS/Vivotek/VivoIPCam.h"
#include "RTSPClient/RTSPSourceImp.h"
#include "base/QvAssert.h"
#include "core/DataCallback.h"

namespace {

bool CompactNameHas(int index, const char* text) {
  // The range test comes first, so an unknown model, with a negative index, simply matches
  // nothing.
  return index >= 0 && index < kVivoModelCount && strstr(sm_VivoModelParam[index].CompactName, text) != nullptr;
}

bool ThirdStreamModel(int index) { return vivoModelContains(index, "IP8133") || vivoModelContains(index, "IP8352"); }

// A reconnect writes only the settings that changed: PTZ commands on the
// live server's threads read them meanwhile.
template <typename T, typename V>
void Keep(T& field, const V& value) {
  // Converted first, so that the comparison is made in the field's own type.
  const T v = static_cast<T>(value);
  if (!(field == v)) field = v;
}

BOOL KeepText(char* field, int size, const char* text) {
  // An equal text is not written again. Everything else, a null text included, goes to
  // CamCopySetting, whose result is passed on.
  if (text != nullptr && strncmp(field, text, static_cast<size_t>(size)) == 0) return TRUE;
  return CamCopySetting(field, size, text);
}

}  // namespace

VivoCameraAddress CVivoIPCam::Address() const {
  return VivoCameraAddress{m_HostIP, 128, m_Port, m_UserName, 32, m_Password, 32};
}

// Asks the camera for its settings and fills the caller's copy. The compress type, the firmware
// text and the H.264 flag go straight into the object, however, and keep their new values even if
// a later step fails.
BOOL CVivoIPCam::GetParameter(VIVO_PARAM* param) {
  CVivoHttpHelper http;
  http.SetAddressPort(m_HostIP, static_cast<DWORD>(m_Port));
  http.SetBase64Auth(m_Base64Auth);
  static const int kSysInfoSize = 32768;
  // Zero-filled, so the searches below find a terminator behind a shorter answer.
  std::unique_ptr<char[]> info(new char[kSysInfoSize]());
  const BOOL ok = http.HttpOperation("/cgi-bin/sysinfo.cgi", info.get(), kSysInfoSize, FALSE,
                                     static_cast<int>(CamTiming().connectMs));
  http.Close();
  if (!ok) return FALSE;
  const char* sys = info.get();

  unsigned long caps = 0;
  vivoGetOptionAsDWORD(sys, "PTZEnabled", caps);
  param->m_dwPTZCaps = static_cast<DWORD>(caps);
  if ((CompactNameHas(m_ModelIndex, "VS") || CompactNameHas(m_ModelIndex, "PT") || CompactNameHas(m_ModelIndex, "PZ") ||
       CompactNameHas(m_ModelIndex, "SD") || CompactNameHas(m_ModelIndex, "EM")) &&
      (param->m_dwPTZCaps & qvPTZEnable) != 0) {
    // The mask clears bit 0x80 and everything above the low 16 bits. Auto-pan is added after it,
    // so the mask cannot take it away again.
    param->m_dwPTZCaps = ((param->m_dwPTZCaps | qvPTZPreset) & 0xFF7F) | qvPTZAutoPan;
  }
  if (vivoModelIsOneOf(m_ModelIndex, {"TC-118", "IZ7151"})) {
    char reply[256];
    // Starts as neither 0 nor 1: only an explicit answer of one of these changes the capabilities.
    int isPtz = -1;
    if (Ask("/cgi-bin/admin/getparam.cgi?camctrl_c0_isptz", reply, sizeof(reply)) &&
        vivoGetOptionAsInt(reply, "camctrl_c0_isptz", isPtz)) {
      const DWORD bits = qvPTZPane | qvPTZTilt | qvPTZPreset;
      if (isPtz == 0) param->m_dwPTZCaps &= ~bits;
      if (isPtz == 1) param->m_dwPTZCaps |= bits;
    }
  }
  if (m_ModelSeries == Series_2403) {
    if (param->m_dwPTZCaps != qvPTZEnable) QV_ASSERT_FAILF("2403 capability word %x", param->m_dwPTZCaps);
    // Sets bits 0 and 2 to 6 and leaves the others, bit 1 among them, as they were.
    param->m_dwPTZCaps |= 0x7D;
  }
  param->m_RtspPort = 554;
  if (m_ModelSeries == Series_7000 || m_ModelSeries == Series_7000_V2 || m_ModelSeries == Series_8000 ||
      m_ModelSeries == Series_8000_VS) {
    // Preset to the default, which remains if the answer names no port.
    int port = 554;
    vivoGetOptionAsInt(sys, "RTSPPort", port);
    param->m_RtspPort = static_cast<DWORD>(port);
  }
  char model[32] = "";
  // A text that was stored is used even when the lookup reports failure.
  if (vivoGetOptionAsString(sys, "Model", model, sizeof(model), TRUE) || model[0] != '\0') {
    const size_t n = strlen(model);
    // The form is six characters, a dash, four characters, a dash and the firmware:
    // ABCDEF-GHIJ-0100a has 17 characters and yields 0100a. The length test comes first, so both
    // positions exist and n - 12 cannot wrap; the last test leaves room for the terminator.
    if (n > 16 && model[6] == '-' && model[11] == '-' && n - 12 < sizeof(m_FirmwareVersion)) {
      strcpy(m_FirmwareVersion, model + 12);
    } else {
      // Another form, or a firmware part longer than the member holds.
      QV_ASSERT_FAILF("model text of %zu characters", n);
    }
  }
  // Indexes the table without a test of its own; OnConnect has already refused a negative index.
  const VIVO_MODEL_PARAM& row = sm_VivoModelParam[m_ModelIndex];
  param->m_dwDINum = static_cast<DWORD>(row.DINum);
  param->m_dwDONum = static_cast<DWORD>(row.DONum);
  param->m_AudioCodec = static_cast<IPCamAudioCodec>(row.AudioCodec);
  GetAudioInfo(param->m_AudioCodec);

  switch (m_ModelSeries) {
    case Series_2000:
    case Series_2403: m_CompressType = COMPRESS_MJPEG; break;
    case Series_3000: m_CompressType = COMPRESS_MPEG4; break;
    case Series_6000: GetCodecType6000(m_CompressType); break;
    case Series_7000:
      GetRtspAccessName7000(param);
      m_CompressType = COMPRESS_MPEG4;
      break;
    case Series_7000_V2:
    case Series_8000:
    case Series_8000_VS:
      if ((param->m_dwPTZCaps & qvPTZEnable) != 0) GetRS485CamID(param);
      GetCodecType(param);
      GetResolutionList(param);
      GetRtspAccessName(param, ThirdStreamModel(m_ModelIndex) ? TRUE : FALSE);
      GetMjpgAccessName(param);
      SetField2Frame();
      // Cleared for every codec first, so that a camera switched away from H.264 does not keep the
      // flag.
      m_bH264IFrameNoHeader = FALSE;
      if (strcmp(param->m_CodecType, "mpeg4") == 0) {
        m_CompressType = COMPRESS_MPEG4;
      } else if (strcmp(param->m_CodecType, "mjpeg") == 0) {
        m_CompressType = COMPRESS_MJPEG;
      } else if (strcmp(param->m_CodecType, "h264") == 0) {
        m_CompressType = COMPRESS_H264;
        m_bH264IFrameNoHeader = TRUE;  // key frames come without their parameter sets
      } else {
        // The stream could not be matched to a receiver, so the whole connect fails.
        QV_ASSERT_FAILF("codec text '%s'", param->m_CodecType);
        return FALSE;
      }
      break;
    default: QV_ASSERT_FAILF("series %d", static_cast<int>(m_ModelSeries)); return FALSE;
  }
  return TRUE;
}

// Reads several names with one request. names and fields run in parallel and need at least count
// entries, and each field must be an array of exactly 32 characters. If the request fails, the
// fields keep what they held.
void CVivoIPCam::ReadNames(const char* cmd, const char* const* names, char (*const* fields)[32], int count) {
  char reply[1024];
  if (!Ask(cmd, reply, sizeof(reply))) return;
  for (int i = 0; i < count; ++i) vivoGetOptionAsString(reply, names[i], *fields[i], 32, TRUE);
}

void CVivoIPCam::GetRtspAccessName7000(VIVO_PARAM* param) {
  char reply[128];
  if (!Ask("/cgi-bin/admin/getparam.cgi?Network_AccessName", reply, sizeof(reply)) ||
      !vivoGetOptionAsString(reply, "Network_AccessName = ", param->m_7000AccessName, sizeof(param->m_7000AccessName),
                             TRUE)) {
    // Unlike ReadNames, a failure here empties the name, so one from an earlier connection is not
    // used again.
    param->m_7000AccessName[0] = '\0';
  }
}

void CVivoIPCam::GetRtspAccessName(VIVO_PARAM* param, BOOL bUseSecondStream) {
  static const char* const kNames[] = {"network_rtsp_s0_accessname", "network_rtsp_s1_accessname",
                                       "network_rtsp_s2_accessname"};
  char(*const fields[])[32] = {&param->m_rtspAccessName_s0, &param->m_rtspAccessName_s1, &param->m_rtspAccessName_s2};
  // TRUE adds the s2 name to the query and to the count; otherwise that field is left untouched.
  ReadNames(bUseSecondStream ? "/cgi-bin/admin/getparam.cgi?network_rtsp_s0_accessname&network_rtsp_s1_accessname&"
                               "network_rtsp_s2_accessname"
                             : "/cgi-bin/admin/getparam.cgi?network_rtsp_s0_accessname&network_rtsp_s1_accessname",
            kNames, fields, bUseSecondStream ? 3 : 2);
}

void CVivoIPCam::GetMjpgAccessName(VIVO_PARAM* param) {
  static const char* const kNames[] = {"network_http_s0_accessname", "network_http_s1_accessname",
                                       "network_http_s2_accessname"};
  char(*const fields[])[32] = {&param->m_mjpgAccessName_s0, &param->m_mjpgAccessName_s1, &param->m_mjpgAccessName_s2};
  ReadNames(
      "/cgi-bin/admin/getparam.cgi?network_http_s0_accessname&network_http_s1_accessname&"
      "network_http_s2_accessname",
      kNames, fields, 3);
}

// Keeps the requested transport if the model supports it and otherwise replaces it in the caller's
// variable. HTTP is preferred, then TCP, then UDP: a request for UDP on a model with HTTP and TCP
// becomes HTTP.
void CVivoIPCam::ChooseRtspProtocol(LITE_PROTOCOL& protocol) {
  if (m_ModelIndex < 0 || m_ModelIndex >= kVivoModelCount) return;
  const VIVO_MODEL_PARAM& row = sm_VivoModelParam[m_ModelIndex];
  const bool unsupported = (protocol == LITE_PROTOCOL_HTTP && !row.bSupportHTTP) ||
                           (protocol == LITE_PROTOCOL_TCP && !row.bSupportTCP) ||
                           (protocol == LITE_PROTOCOL_UDP && !row.bSupportUDP);
  if (!unsupported) return;
  if (row.bSupportHTTP) {
    protocol = LITE_PROTOCOL_HTTP;
  } else if (row.bSupportTCP) {
    protocol = LITE_PROTOCOL_TCP;
  } else if (row.bSupportUDP) {
    protocol = LITE_PROTOCOL_UDP;
  } else {
    QV_ASSERT_FAILF("model without a transport");
  }
}

// Brings a camera from its connect parameters to a running receiver. The order matters: old
// streams are stopped, settings stored, the camera queried, and only then is the receiver chosen,
// because that choice depends on the compress type the query found.
BOOL CVivoIPCam::OnConnect(const LITE_CONNECT_PARAM* param) {
  const IPCamStatus st = GetChStatus();
  // A repeated call while connected or connecting succeeds without touching the stream.
  if (st == qvCamConnected || st == qvCamConnecting) return TRUE;
  StopLeftStreams();
  if (param == nullptr || param->HostIP[0] == '\0') return FALSE;
  // Looked up only while still unknown. Once found, the index stays, and later connects do not
  // look at the model name.
  if (m_ModelIndex < 0) m_ModelIndex = GetModelIndex(param->ModelName);
  if (m_ModelIndex < 0) return FALSE;
  Keep(m_ModelSeries, sm_VivoModelParam[m_ModelIndex].Series);
  if (!vivoIsValidSeries(m_ModelSeries)) QV_ASSERT_FAILF("series %d", static_cast<int>(m_ModelSeries));
  if (!KeepText(m_HostIP, sizeof(m_HostIP), param->HostIP) ||
      !KeepText(m_UserName, sizeof(m_UserName), param->UserName) ||
      !KeepText(m_Password, sizeof(m_Password), param->Password)) {
    return FALSE;
  }
  Keep(m_Port, param->Port);
  Keep(m_Channel, param->Channel);
  m_ID = param->ID;
  char auth[sizeof(m_Base64Auth)];
  // Built in a local buffer, so that the member is written only if the text really differs.
  if (!vivoBuild64Auth(m_UserName, m_Password, auth, sizeof(auth))) return FALSE;
  KeepText(m_Base64Auth, sizeof(m_Base64Auth), auth);
  Keep(m_Protocol, param->Protocol);
  // Set once the settings are accepted: a refusal above leaves the status as it was, while each
  // failure below has to put it back to disconnected.
  SetChStatus(qvCamConnecting);
  {
    CQvAutoLock lock(GetCsData());
    m_isFirstI = FALSE;
  }
  SetCurrPacketTime(0);
  SetPrevPacketTime(0);
  // Taken before GetParameter, which overwrites the compress type.
  const eCompressType previous = m_CompressType;
  // The query works on a copy, so a failed one leaves the current parameters intact for other
  // readers.
  VIVO_PARAM fresh = m_currParam;
  if (!GetParameter(&fresh)) {
    SetChStatus(qvCamDisconnect);
    return FALSE;
  }
  // Compares raw bytes; a difference that carries no meaning costs no more than one extra write.
  if (memcmp(&fresh, &m_currParam, sizeof fresh) != 0) m_currParam = fresh;
  m_PrevCompressType = previous;
  m_bCompressTypeChanged = TRUE;
  if (!StartReceiver()) {
    SetChStatus(qvCamDisconnect);
    // StartReceiver may have created a client before it failed; this stops and deletes it.
    StopStreams();
    return FALSE;
  }
  if (m_pIOHandler != nullptr) {
    QV_ASSERT_FAILF("I/O poller still held");
    m_pIOHandler->Release();
    delete m_pIOHandler;
    m_pIOHandler = nullptr;
  }
  // The clients of the 3000 and 6000 series are given the I/O callback directly in StartReceiver.
  // Here a separate poller takes that part, and only if the model has inputs or outputs.
  if (m_ModelSeries == Series_7000 && (m_currParam.m_dwDINum != 0 || m_currParam.m_dwDONum != 0)) {
    m_pIOHandler = new CVivoIOHandler;
    // Callback, address, port and authorization are all in place before Create is called.
    m_pIOHandler->RegisterIOStatusCallBack(IOStatusCallback, this);
    m_pIOHandler->SetAddress(m_HostIP);
    m_pIOHandler->SetPort(static_cast<DWORD>(m_Port));
    m_pIOHandler->SetBase64Auth(m_Base64Auth);
    m_pIOHandler->Create(m_ModelSeries, static_cast<int>(m_Channel), static_cast<int>(m_currParam.m_dwDINum),
                         static_cast<int>(m_currParam.m_dwDONum));
  }
  return TRUE;
}

BOOL CVivoIPCam::StartMjpeg(const char* accessName) {
  if (m_pMjpgReceiver != nullptr) return FALSE;
  // Stored in the member before connecting, so that StopStreams can clean up after a failure.
  m_pMjpgReceiver = new CVivoMjpgReceiver;
  m_pMjpgReceiver->RegisterVideoDataCallBack(FnWrap_DataCallback, this);
  m_pMjpgReceiver->SetAddress(m_HostIP);
  m_pMjpgReceiver->SetPort(static_cast<DWORD>(m_Port));
  m_pMjpgReceiver->SetBase64Auth(m_Base64Auth);
  // Zero is what the camera is asked with for each value that GetVideoParam does not fill in.
  int brightness = 0, contrast = 0, saturation = 0, hue = 0, resolution = 0, quality = 0, framerate = 0;
  GetVideoParam(brightness, contrast, saturation, hue, resolution, quality, framerate);
  return m_pMjpgReceiver->Connect(m_ModelSeries, resolution, quality, static_cast<int>(m_Channel), accessName);
}

// Creates the one receiver that fits the series and starts it. An existing object of the same kind
// is a refusal, never a replacement. On FALSE the new object stays in its member, and the caller
// is expected to run StopStreams.
BOOL CVivoIPCam::StartReceiver() {
  switch (m_ModelSeries) {
    case Series_2000:
    case Series_2403: return StartMjpeg(nullptr);
    case Series_3000:
      if (m_p3000Client != nullptr) return FALSE;
      m_p3000Client = new CVivo3000Client;
      m_p3000Client->RegisterDataCallBack(FnWrap_DataCallback, this);
      m_p3000Client->RegisterIOCallBack(IOStatusCallback, this);
      return m_p3000Client->Connect(m_HostIP, static_cast<DWORD>(m_Port), m_UserName, m_Password, m_Base64Auth,
                                    m_Protocol);
    case Series_6000:
      if (m_p6000Client != nullptr) return FALSE;
      // Tested before the client is created, so that this refusal leaves nothing behind.
      if (m_CompressType != COMPRESS_MJPEG && m_CompressType != COMPRESS_MPEG4) return FALSE;
      m_p6000Client = new CVivo6000Client;
      m_p6000Client->RegisterDataCallBack(FnWrap_DataCallback, this);
      m_p6000Client->RegisterIOCallBack(IOStatusCallback, this);
      // The motion callback takes a long and not a pointer, so it is given the camera's ID, which
      // OnConnect has stored by now.
      m_p6000Client->RegisterMotionCallBack(MotionCallback, GetID());
      // The codec is passed by reference: the table's value says whether audio is wanted, and on
      // success the current parameters hold the codec the camera chose.
      return m_p6000Client->Connect(m_CompressType, m_currParam.m_AudioCodec, m_HostIP, static_cast<DWORD>(m_Port),
                                    m_UserName, m_Password, m_Base64Auth);
    case Series_7000:
      if (m_pRTSPClient != nullptr) return FALSE;
      return StartRtsp7000();
    case Series_7000_V2:
    case Series_8000:
    case Series_8000_VS:
      if (m_ModelSeries == Series_8000_VS) GetVIVO8000VSParam();
      CheckIf7000V2ModelSupportJoystick();
      switch (m_CompressType) {
        // Models with a third stream use its access name, the others that of the first.
        case COMPRESS_MJPEG:
          return StartMjpeg(ThirdStreamModel(m_ModelIndex) ? m_currParam.m_mjpgAccessName_s2
                                                           : m_currParam.m_mjpgAccessName_s0);
        case COMPRESS_MPEG4:
        case COMPRESS_H264:
          if (m_pRTSPClient != nullptr) return FALSE;
          return StartRtspNewer();
        default: return TRUE;
      }
    default: QV_ASSERT_FAILF("series %d", static_cast<int>(m_ModelSeries)); return FALSE;
  }
}

// Ends whatever is running. Each part is tested by itself, so this also works after a start that
// got only halfway, and a second call does nothing.
void CVivoIPCam::StopStreams() {
  if (m_p6000Client != nullptr) {
    // Stopped before it is deleted, since its worker calls back into this object.
    m_p6000Client->Disconnect();
    delete m_p6000Client;
    m_p6000Client = nullptr;
  }
  if (m_p3000Client != nullptr) {
    m_p3000Client->Disconnect();
    delete m_p3000Client;
    m_p3000Client = nullptr;
  }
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
    // Released before deletion like the receivers; setting the pointer to null lets the next
    // connect create a new poller.
    m_pIOHandler->Release();
    delete m_pIOHandler;
    m_pIOHandler = nullptr;
  }
}
