// The status that Vivotek cameras carry inside their video: the JPEG
// application segments of the push pictures (the oldest series' time and
// status block, the newer series' status element list with its user data
// and output trailer), the 3000-series picture header bits, and the RTP
// header extension of the RTSP series, each decoded by the driver for the
// series it talks to and dispatched into the core's input, output and
// motion state. The camera is the input.
//
// Input: a byte choosing the series (1-8) and the codec (bit 4: MPEG-4
// instead of MJPEG), then one frame or extension.
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "IPCamNAS/Vivotek/VivoEmbeddedInfo.h"
#include "IPCamNAS/Vivotek/VivoIPCam.h"
#include "base/Globals.h"
#include "core/IPCamStatus.h"
#include "daemon/DaemonWiring.h"
#include "daemon/IPCamMonitor.h"

namespace {

// A driver whose series, codec and camera id the input chooses.
class CFuzzVivoCam : public CVivoIPCam {
 public:
  void Set(VIVO_SERIES series, eCompressType codec) {
    m_ModelSeries = series;
    m_CompressType = codec;
    m_ID.store(1);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 100000) return 0;
  // The core's sinks, as the daemon has them.
  static bool core = [] {
    g_systemInfo = new NVRStatusInfo;
    g_pIPCamMonitor = new CIPCamMonitor;
    ConnectCameraMonitor();
    return true;
  }();
  (void)core;
  vigilfuzz::CFuzzInput in(data, size);
  const uint8_t choice = in.Byte();
  // Copies of exactly the given length, so a read past them shows.
  const std::string rest = in.Rest();
  std::vector<unsigned char> frame(rest.begin(), rest.end());
  const int length = static_cast<int>(frame.size());

  CFuzzVivoCam cam;
  cam.Set(static_cast<VIVO_SERIES>(1 + (choice & 0x0F) % 8), (choice & 0x10) ? COMPRESS_MPEG4 : COMPRESS_MJPEG);
  VIVO_EMBEDDED_INFO info;
  if (cam.ExtractEmbeddedInfo(frame.data(), length, &info)) cam.DispatchEmbeddedInfo(info);
  VivoRTPExtCallback(length > 0 ? frame.data() : nullptr, length, &cam);

  int motion = 0;
  unsigned long outputs = 0;
  vivoAnalysisUserData(frame.data(), length, motion);
  vivoAnalysisUserData_8KVS(frame.data(), length, motion, outputs);
  if (length >= 20) {
    vivoStatusInputs(frame.data(), (choice & 0x20) != 0);
    vivoStatusOutputs(frame.data());
  }
  unsigned char segment[256];
  int segmentLength = 0;
  const unsigned short marker = static_cast<unsigned short>(0xFFE0 | (choice >> 6));
  vivoExtractAppHeaderFromJPEG(frame.data(), length, marker, segment, sizeof(segment), segmentLength);
  return 0;
}
