#include "IPCamNAS/ACTi/ACTiIPCamInfo.h"

namespace {

constexpr DWORD kPtz = 0x7F;                   // enable, built-in, pan, tilt, zoom, focus, presets
constexpr IPCamAudioCodec kPcm = qvACodecAAC;  // the family's 8 kHz PCM goes by this code

// Every row: brand ACTi, the MPEG-4 bit as the video codec whatever the
// description says.
constexpr LITE_MODEL_PARAM Row(const char* name, int32_t cams, int32_t di, int32_t dout, const char* videoDesc,
                               const char* audioDesc, IPCamAudioCodec audio, BOOL server, int32_t w, int32_t h,
                               BOOL mega, DWORD ptz, BOOL motion = TRUE) {
  LITE_MODEL_PARAM row = CamModelRow(name, cams, di, dout, videoDesc, audioDesc, audio, server, w, h, mega, ptz,
                                     qvVideoCodecMPEG4, motion);
  row.Brand = LITE_BRAND_ACTi;
  return row;
}

// The rows of the usual shapes: video servers, PTZ-less cameras, ...
constexpr LITE_MODEL_PARAM Sed(const char* name, int32_t cams, IPCamAudioCodec audio, BOOL motion = TRUE) {
  return Row(name, cams, 2, 2, "MPEG4", audio ? "8K PCM" : "N/A", audio, TRUE, 720, 480, FALSE, kPtz, motion);
}
constexpr LITE_MODEL_PARAM Acd(const char* name, int32_t cams) {
  return Row(name, cams, 2, 2, "MJPEG MPEG4", "8K PCM", kPcm, TRUE, 720, 480, FALSE, kPtz);
}
constexpr LITE_MODEL_PARAM Cam(const char* name, int32_t io, const char* videoDesc, const char* audioDesc, DWORD ptz) {
  return Row(name, 1, io, io, videoDesc, audioDesc, qvACodecNone, FALSE, 720, 480, FALSE, ptz);
}
constexpr LITE_MODEL_PARAM Acm(const char* name, int32_t io, int32_t w, int32_t h, BOOL mega, DWORD ptz = 0,
                               const char* audioDesc = "8K PCM") {
  return Row(name, 1, io, io, "MJPEG MPEG4", audioDesc, kPcm, FALSE, w, h, mega, ptz);
}
constexpr LITE_MODEL_PARAM Tcm(const char* name, int32_t io, int32_t w, int32_t h, BOOL mega) {
  return Row(name, 1, io, io, "MJPEG MPEG4 H264", "8K PCM", kPcm, FALSE, w, h, mega, 0);
}

}  // namespace

const LITE_MODEL_PARAM sm_ACTiModelParam[sm_ACTiModelCount] = {
    Sed("SED2100", 1, qvACodecNone),
    Sed("SED2120", 1, qvACodecNone),
    Sed("SED2140", 1, kPcm),
    Sed("SED2310Q", 1, qvACodecNone),
    Sed("SED2320Q", 1, qvACodecNone),
    Sed("SED2400", 2, kPcm),
    Sed("SED2420", 2, kPcm, FALSE),
    Sed("SED2600", 8, kPcm),
    Sed("SED2610", 8, kPcm),
    Sed("SED26X0", 8, kPcm),
    Acd("ACD2100", 1),
    Acd("ACD2200", 4),
    Acd("ACD2300", 8),
    Acd("ACD2400", 16),
    Acd("ACD2000Q", 4),
    Cam("CAM5130", 1, "MPEG4", "N/A", 0),
    Cam("CAM5140", 1, "MPEG4", "N/A", 0),
    Cam("CAM5150", 1, "MPEG4", "N/A", 0),
    Cam("CAM5200", 1, "MPEG4", "N/A", 0),
    Cam("CAM5201", 1, "MPEG4", "N/A", 0),
    Cam("CAM5221", 1, "MPEG4", "N/A", 0),
    Cam("CAM5300", 1, "MPEG4", "N/A", 0),
    Cam("CAM5301", 1, "MPEG4", "N/A", 0),
    Cam("CAM5321", 1, "MPEG4", "N/A", 0),
    Cam("CAM5500", 1, "MPEG4", "N/A", 0),
    Cam("CAM6100", 2, "MPEG4", "N/A", kPtz),
    Cam("CAM6200", 2, "MPEG4", "N/A", kPtz),
    Cam("CAM6220", 2, "MPEG4", "N/A", kPtz),
    // The descriptions name audio where the code says none: kept as listed.
    Cam("CAM6500", 2, "MPEG4", "8K PCM", kPtz),
    Cam("CAM6510", 2, "MPEG4", "8K PCM", kPtz),
    Cam("CAM6520", 2, "MJPEG MPEG4", "N/A", kPtz),
    Cam("CAM6600", 2, "MPEG4", "8K PCM", kPtz),
    Cam("CAM6610", 2, "MJPEG MPEG4", "N/A", kPtz),
    Cam("CAM6620", 2, "MPEG4", "8K PCM", kPtz),
    Cam("CAM6630", 2, "MJPEG MPEG4", "8K PCM", kPtz),
    Cam("CAM7100", 1, "MPEG4", "8K PCM", 0),
    Cam("CAM7120", 1, "MPEG4", "8K PCM", 0),
    Cam("CAM7200", 1, "MPEG4", "8K PCM", 0),
    Cam("CAM7220", 1, "MPEG4", "8K PCM", 0),
    Cam("CAM7300", 1, "MPEG4", "8K PCM", 0),
    Cam("CAM7301", 1, "MJPEG MPEG4", "N/A", 0),
    Cam("CAM7320", 1, "MPEG4", "8K PCM", 0),
    Cam("CAM7321", 1, "MJPEG MPEG4", "N/A", 0),
    Cam("CAM7322", 1, "MJPEG MPEG4", "N/A", 0),
    Acm("ACM1011", 0, 1280, 1024, TRUE),
    Acm("ACM1231", 0, 1280, 1024, TRUE),
    Acm("ACM1232", 0, 1280, 1024, TRUE),
    Acm("ACM1311", 0, 720, 480, FALSE),
    Acm("ACM1431", 0, 720, 480, FALSE),
    Acm("ACM1432", 0, 720, 480, FALSE),
    Acm("ACM1511", 0, 1280, 1024, TRUE),
    Acm("ACM3011", 0, 640, 480, FALSE),
    Acm("ACM3211", 0, 720, 480, FALSE, kPtz),
    Acm("ACM3311", 0, 720, 480, FALSE, kPtz),
    Acm("ACM3001", 0, 640, 480, FALSE),
    Acm("ACM3401", 0, 1280, 1024, TRUE),
    Acm("ACM3411", 0, 1280, 1024, TRUE),
    Acm("ACM3511", 0, 1280, 1024, TRUE),
    Acm("ACM3601", 0, 640, 480, TRUE, 0, "N/A"),
    Acm("ACM3603", 0, 640, 480, TRUE, 0, "N/A"),
    Acm("ACM3701", 0, 1280, 1024, TRUE, 0, "N/A"),
    Acm("ACM3703", 0, 1280, 1024, TRUE, 0, "N/A"),
    Acm("ACM4000", 0, 640, 480, FALSE),
    Acm("ACM4001", 0, 640, 480, FALSE),
    Acm("ACM4100", 0, 1280, 1024, TRUE),
    Acm("ACM4200", 0, 1280, 1024, TRUE),
    Acm("ACM4201", 0, 1280, 1024, TRUE),
    Acm("ACM5001", 1, 640, 480, FALSE),
    Acm("ACM5601", 1, 1280, 1024, TRUE),
    Acm("ACM5611", 1, 1280, 1024, TRUE),
    Acm("ACM5711", 1, 720, 480, FALSE),
    Acm("ACM5811", 1, 720, 480, FALSE),
    Acm("ACM7411", 1, 1280, 1824, TRUE),  // 1824, as the camera lists it
    Acm("ACM7511", 1, 720, 480, FALSE),
    Acm("ACM8201", 1, 1280, 1024, TRUE, kPtz),
    Acm("ACM8211", 1, 1280, 1024, TRUE, kPtz),
    Acm("ACM8511", 1, 720, 480, FALSE, kPtz),
    Tcm("TCM1231", 1, 1280, 1024, TRUE),
    Tcm("TCM1232", 1, 1280, 1024, TRUE),
    Tcm("TCM1511", 1, 1280, 1024, TRUE),
    Tcm("TCM3001", 1, 640, 480, FALSE),
    Tcm("TCM3011", 1, 640, 480, FALSE),
    Tcm("TCM3401", 1, 1280, 1024, TRUE),
    Tcm("TCM3411", 1, 1280, 1024, TRUE),
    Tcm("TCM3511", 1, 1280, 1024, TRUE),
    Tcm("TCM4101", 0, 640, 480, TRUE),
    Tcm("TCM4201", 1, 1280, 1024, TRUE),
    Tcm("TCM4301", 0, 1280, 1024, TRUE),
    Tcm("TCM5001", 1, 640, 480, FALSE),
    Tcm("TCM5311", 1, 1280, 960, TRUE),
    Tcm("TCM5312", 1, 1280, 960, TRUE),
    Tcm("TCM5601", 1, 1280, 1024, TRUE),
    Tcm("TCM5611", 1, 1280, 1024, TRUE),
    Tcm("TCM7011", 1, 640, 480, FALSE),
    Tcm("TCM7411", 1, 1280, 1024, TRUE),
    Tcm("TCM7811", 1, 1280, 960, TRUE),
    Acm("AMU9401", 0, 1280, 1024, TRUE),
    Acm("AMU9711", 0, 1280, 1024, TRUE),
    Tcm("TMU9811", 1, 1280, 1024, TRUE),
    Tcm("TMU9911", 1, 1280, 1024, TRUE),
    Row("TCD2100", 1, 1, 1, "MJPEG MPEG4 H264", "N/A", qvACodecNone, TRUE, 720, 480, FALSE, kPtz),
    Row("TCD2500", 1, 2, 1, "MJPEG MPEG4 H264", "8K PCM", kPcm, FALSE, 720, 480, FALSE, kPtz),
};

DWORD ACTiGetPTZCapabilty(const LITE_CONNECT_PARAM* connectParam) {
  if (connectParam == nullptr || connectParam->Manufacturer != LITE_MANUFACTORER_ACTi) return 0;
  const LITE_MODEL_PARAM* row = kACTiModels.PrefixRow(connectParam->ModelName);
  return row != nullptr ? row->PTZCaps : 0;
}
