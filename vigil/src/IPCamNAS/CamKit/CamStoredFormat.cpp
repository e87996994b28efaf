#include "IPCamNAS/CamKit/CamStoredFormat.h"

#include "core/IPCamInfo.h"

eCompressType CamStoredFormat(const LITE_CONNECT_PARAM& record, CAMERA_PARAM_INI wanted, eCompressType fallback,
                              bool modelHasAudio) {
  CAMERA_VIDEO_PARAM video;
  if (!IPCamLoadVideoParamFromIni(&record, &video, &wanted)) {
    video.VideoFormatValue = fallback;
    video.ResolutionValue = "0";
    video.QualityValue = "0";
    video.bHasAudio = video.bEnableAudio = modelHasAudio ? TRUE : FALSE;
    IPCamSaveVideoParamInIni(&record, &video, &wanted);
  }
  return video.VideoFormatValue;
}
