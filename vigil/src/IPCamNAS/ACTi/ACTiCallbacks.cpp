// The ACTi driver's frame callbacks and the motion flags of the frame block.
#include <cstring>

#include "IPCamNAS/ACTi/ACTiDevice.h"
#include "IPCamNAS/ACTi/ACTiIPCam.h"
#include "IPCamNAS/CamKit/CamPacketTyping.h"
#include "base/utils_text.h"
#include "core/DataCallback.h"

namespace {

constexpr int kCodecByte = 4;
constexpr int kMotionByte = 18;
constexpr BYTE kMotionBits = 0x0E;

}  // namespace

int ACTiTrailerLength(const BYTE* frame, int length) { return CamUserDataTrailerLength(frame, length); }

void CACTiIPCam::TrackMotion(BOOL on) {
  m_bHasMotion = on;
  fnMotionCallback fn = m_MotionFunc;
  if (fn != nullptr) fn(GetID(), on);
}

void CACTiIPCam::GetMDinformation(BYTE* buf, int len) {
  BYTE flags = 0;
  if (m_Protocol == LITE_PROTOCOL_TCP) {
    if (len > kMotionByte) flags = buf[kMotionByte];
  } else {
    const int trailer = ACTiTrailerLength(buf, len);
    if (trailer > 0) flags = buf[len - trailer + kMotionByte];
  }
  BOOL motion = (flags & kMotionBits) != 0 ? TRUE : FALSE;
  const LITE_MODEL_PARAM* row = Row();
  if (motion && row != nullptr && strcmp(row->Name, "TCM4201") == 0) {
    // At one frame a second in its current day or night mode the camera
    // reports no motion.
    CACTiDevice dev(m_HostIP, m_Port, m_UserName, m_Password, m_Channel);
    char state[12] = "";
    if (dev.Read(dev.Path("/cgi-bin/cmd/encoder", "&DAY_NIGHT_STATE")) &&
        ACTiGetOptionsAsString(dev.Reply(), "DAY_NIGHT_STATE", state, sizeof(state))) {
      if (strcmp(state, m_dayNightMode) == 0) {
        if (m_fpsNUM == 1) motion = FALSE;
      } else if (dev.Read(dev.ChannelPath("/cgi-bin/update", "&CONFIG_GET"))) {
        if (strcmp(state, "DAY") == 0) {
          ACTiGetOptionsAsInt(dev.Reply(), "MEDIA1_FPS_NUM", m_fpsNUM);
          strcpy(m_dayNightMode, "DAY");
        } else if (strcmp(state, "NIGHT") == 0) {
          ACTiGetOptionsAsInt(dev.Reply(), "NIGHT_MEDIA1_FPS_NUM", m_fpsNUM);
          strcpy(m_dayNightMode, "NIGHT");
        }
        if (m_fpsNUM == 1) motion = FALSE;
      }
    }
  }
  TrackMotion(motion);
}

void CACTiIPCam::FnWrap_DataCallback(BYTE* buf, int len, BOOL isAudio, LPVOID cam) {
  CACTiIPCam* self = static_cast<CACTiIPCam*>(cam);
  if (isAudio) {
    DataCallback(buf, len, TRUE, GetMsCount(), cam);
    return;
  }
  // A frame too short for its block is passed on as it is, with no motion.
  if (len <= kACTiFrameBlock) {
    DataCallback(buf, len, FALSE, GetMsCount(), cam);
    return;
  }
  if (self->StreamMotion()) self->GetMDinformation(buf, len);
  DataCallback(buf + kACTiFrameBlock, len - kACTiFrameBlock, FALSE, GetMsCount(), cam);
}

void CACTiIPCam::FnWrap_DataCallbackforUDP(BYTE* buf, int len, BOOL isAudio, DWORD time, LPVOID cam) {
  CACTiIPCam* self = static_cast<CACTiIPCam*>(cam);
  if (self->m_bFormatChanged) return;
  const int trailer = ACTiTrailerLength(buf, len);
  const BYTE codec = trailer > 0 ? buf[len - trailer + kCodecByte] : 0;
  if (trailer > 0 && self->StreamMotion()) self->GetMDinformation(buf, len);
  const eCompressType type = self->m_CompressType;
  if ((codec == 1 && type != COMPRESS_MPEG4) || (codec == 4 && type != COMPRESS_MJPEG) ||
      (codec == 5 && type != COMPRESS_H264)) {
    // Frames of another codec would be misclassified: none until the next
    // connect.
    self->m_bFormatChanged = TRUE;
    return;
  }
  DataCallback(buf, len - trailer, isAudio, time, cam);
}

void CACTiIPCam::DualStreamDataCallback(BYTE* buf, int len, BOOL isAudio, DWORD time, LPVOID cam) {
  CACTiIPCam* self = static_cast<CACTiIPCam*>(cam);
  const int length = len - ACTiTrailerLength(buf, len);
  CIFDataCallback(buf, length, isAudio, time, cam);
  const int n = self->m_iSendMinFrame++;
  if (n % 3 == 0) QCIFDataCallback(buf, length, isAudio, time, cam);
}
