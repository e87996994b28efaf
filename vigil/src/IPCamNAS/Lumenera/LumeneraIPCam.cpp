/*
 * Supplies the connection steps that the base driver calls for a Lumenera camera: pick the model
 * row, probe the camera over HTTP and start the MJPEG receiver. The model index and compression
 * type set in these steps are what the packet typing methods later read for each frame.
 * Disconnecting and destruction both go through StopStreams, which ends the receiver.
 */
#include "IPCamNAS/Lumenera/LumeneraIPCam.h"

#include <cstring>

#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/CamKit/CamOptionRule.h"
#include "IPCamNAS/CamKit/CamText.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "IPCamNAS/Lumenera/LumeneraIPCamInfo.h"
#include "base/QvAssert.h"
#include "core/DataCallback.h"

namespace {
constexpr DWORD kDefaultAacRate = 16000;
}  // namespace

CLumeneraIPCam::CLumeneraIPCam() : m_dwAudioCodec(0), m_dwAACSampleRate(kDefaultAacRate) {
  // StartReceivers compares this word to choose the codec; no method changes it, so each
  // connection uses MJPEG.
  strcpy(m_DefaultVideoFormat, "mjpeg");
  m_bAudioPacketReady = TRUE;
  m_dwDIAlert = 0;
  m_dwDOStatus = 0;
}

// Called here because a virtual call from the base destructor would no longer reach this class's
// StopStreams.
CLumeneraIPCam::~CLumeneraIPCam() { StopStreams(); }

bool CLumeneraIPCam::SetDOLevel(int pin, bool on) {
  // GetDONum gives 0, so even pin 0 stops here, as 0 + 1 > 0.
  if (GetChStatus() == qvCamDisconnect || pin < 0 || pin + 1 > GetDONum()) return false;
  return SwitchOutput(pin, on, [&](DWORD) {
    return CamHttpSend(CamHttpTarget{m_HostIP, m_Port, m_Base64Auth},
                       on ? "/cgi-bin/set?output_select=on" : "/cgi-bin/set?output_select=off",
                       CamTiming().recvMs) != FALSE;
  });
}

void CLumeneraIPCam::StopStreams() { m_MjpegReceiver.Disconnect(); }

bool CLumeneraIPCam::FindModel(const LITE_CONNECT_PARAM& param) {
  // The name is looked up only while no index is set; one found earlier is kept, even for another
  // name.
  if (m_ModelIndex < 0) m_ModelIndex = GetModelIndex(param.ModelName);
  return kLumeneraModels.At(m_ModelIndex) != nullptr;
}

CCamDriver::ConnectStep CLumeneraIPCam::ReadCamera(const LITE_CONNECT_PARAM&) {
  // Only the success of the request counts; the text of the reply is not examined.
  char reply[2048] = "";
  return CamHttpRead(CamHttpTarget{m_HostIP, m_Port, m_Base64Auth}, "/cgi-bin/get?name", reply, sizeof(reply),
                     CamTiming().recvMs)
             ? ConnectStep::kNext
             : ConnectStep::kFailed;
}

CCamDriver::ConnectStep CLumeneraIPCam::StartReceivers(const LITE_CONNECT_PARAM&) {
  // The old type is kept before it is overwritten, and the new one is set before Connect, since
  // frames may arrive at once and are typed by it.
  m_PrevCompressType = m_CompressType;
  if (strcmp(m_DefaultVideoFormat, "mjpeg") == 0) m_CompressType = COMPRESS_MJPEG;
  m_bCompressTypeChanged = TRUE;
  if (m_CompressType != COMPRESS_MPEG4 &&
      !m_MjpegReceiver.Connect(m_ModelIndex, m_HostIP, m_Base64Auth, m_Port, m_Channel,
                               static_cast<long>(EstimateVideoBufferSize()), DataCallback, this)) {
    return ConnectStep::kFailed;
  }
  return ConnectStep::kNext;
}

BOOL CLumeneraIPCam::GetVideoPacketType(PacketType* type, DWORD firstFourBytes) {
  // Without a valid model row the type is set to none, so the caller never reads an unset value.
  if (kLumeneraModels.At(m_ModelIndex) == nullptr) {
    QV_ASSERT_FAILF("Lumenera model index %d", m_ModelIndex);
    *type = kPACKET_TYPE_NONE;
    return FALSE;
  }
  switch (m_CompressType) {
    // Every JPEG picture stands alone, so each one is a key frame.
    case COMPRESS_MJPEG: *type = kPACKET_TYPE_I; break;
    case COMPRESS_MPEG4:
      *type = firstFourBytes == 0xB0010000 || firstFourBytes == 0xB3010000 ? kPACKET_TYPE_I : kPACKET_TYPE_P;
      break;
    default: *type = kPACKET_TYPE_NONE; break;
  }
  return *type != kPACKET_TYPE_NONE;
}

BOOL CLumeneraIPCam::GetAudioPacketType(PacketType* type) {
  if (kLumeneraModels.At(m_ModelIndex) == nullptr) {
    QV_ASSERT_FAILF("Lumenera model index %d", m_ModelIndex);
    *type = kPACKET_TYPE_NONE;
    return FALSE;
  }
  // For AAC only a rate of 8000 has its own type; the constructor's 16000 gives the general one.
  if (m_dwAudioCodec == qvACodecG711) {
    *type = kPACKET_TYPE_AG711;
  } else if (m_dwAudioCodec == qvACodecAAC) {
    *type = m_dwAACSampleRate == 8000 ? kPACKET_TYPE_AAAC_8K_2CH : kPACKET_TYPE_AAAC;
  } else {
    *type = kPACKET_TYPE_NONE;
  }
  return *type != kPACKET_TYPE_NONE;
}

BOOL LumeneraGetSampleRateFromSDP(const char* sdp, DWORD& rate) { return CamSdpAacSampleRate(sdp, rate); }

BOOL LumeneraGetOptionsAsInt(const char* text, const char* key, int& value) {
  static const CamOptionRule kIntRule{false, " \r\n", '=', "", " \r\n;"};
  // Leaves value untouched for a null text or key.
  if (text == nullptr || key == nullptr) return FALSE;
  return CamOptionInt(text, key, value, kIntRule);
}
