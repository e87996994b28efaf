// Encoder settings of the Arecont family. The cameras are not configured
// here: the values live in "cameraparam.ini" and the receivers put them into
// every picture request. The sensors of a shared panoramic camera share one
// frame rate, so a change on one sensor's channel is copied to the others
// and each of them is reconnected.
#include <cstring>

#include "IPCamNAS/Arecont/ArecontIPCamInfo.h"
#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "TftpHelper/TftpHelper.h"
#include "base/IniFile.h"
#include "base/PathConst.h"
#include "base/SysVQueue_linux.h"
#include "base/ChannelConst.h"
#include "base/utils.h"
#include "base/utils_files.h"
#include "base/utils_text.h"
#include "base/wxutil_linux.h"
#include "core/CamMsg.h"
#include "core/IPCamInfo.h"

namespace {

constexpr const char* kQualityNames =
    "21(Very High);20;19;18;17;16;15(High);14;13;12;11;10(Normal);9;8;7;6;5(Low);4;3;2;1(Very Low)";
constexpr const char* kQualityValues = "21;20;19;18;17;16;15;14;13;12;11;10;9;8;7;6;5;4;3;2;1";
constexpr const char* kRates = "30;25;20;17;15;13;12;11;10;9;8;7;6;5;4;3;2;1";
constexpr DWORD kTftpPort = 69;
constexpr DWORD kProbeMs = 5000;
// A web command waits for the daemon's reconnect, but never for ever.
constexpr DWORD kReconnectReplyMs = 30000;
constexpr DWORD kReplyPollMs = 20;

CAMERA_PARAM_INI StreamFlags() {
  CAMERA_PARAM_INI flags{};
  flags.VideoFormatInIni = TRUE;
  flags.ResolutionInIni = TRUE;
  flags.FramerateInIni = TRUE;
  flags.QualityInIni = TRUE;
  return flags;
}

bool Reachable(const LITE_CONNECT_PARAM* p) {
  if (p->Protocol == LITE_PROTOCOL_UDP) {
    CTFTPHelper tftp(p->HostIP, kTftpPort);
    tftp.SetArecontWorkAround(TRUE);
    return tftp.TFTPOperationRead("getreg?page=3;reg=122;", kProbeMs) != FALSE;
  }
  char auth[128] = "";
  if (!Build64Auth(p->UserName, p->Password, auth, sizeof(auth))) auth[0] = '\0';
  char reply[128] = "";
  char model[128] = "";
  return CamHttpRead(CamHttpTarget{p->HostIP, p->Port, auth}, "/get?model", reply, sizeof(reply), kProbeMs) &&
         ArecontGetOptionsAsString2(reply, "model", model, sizeof(model));
}

bool OffersH264(const LITE_CONNECT_PARAM* p) {
  const LITE_MODEL_PARAM* row = kArecontModels.At(kArecontModels.Exact(p->ModelName));
  if (row == nullptr || strstr(row->VideoCodecDesc, "H264") == nullptr) return false;
  // These panoramic models give H.264 only to the shared TFTP receiver.
  static const char* const kTftpOnly[] = {"AV8185", "AV8365", "AV8365DN", "AV8185DN"};
  if (p->Protocol != LITE_PROTOCOL_UDP) {
    for (const char* name : kTftpOnly)
      if (strcmp(p->ModelName, name) == 0) return false;
  }
  return true;
}

// The camera part of a channel's section in "camera.ini".
void ReadChannel(CIniFile& ini, int ch, LITE_CONNECT_PARAM& rec) {
  const QvString section = CameraIniSection(ch);
  memset(&rec, 0, sizeof(rec));
  snprintf(rec.HostIP, sizeof(rec.HostIP), "%s", ini.GetValue("HostIP", section).c_str());
  snprintf(rec.UserName, sizeof(rec.UserName), "%s", ini.GetValue("UserName", section).c_str());
  snprintf(rec.Password, sizeof(rec.Password), "%s", ini.GetValue("Password", section).c_str());
  snprintf(rec.ModelName, sizeof(rec.ModelName), "%s", ini.GetValue("ModelName", section).c_str());
  rec.Port = ini.GetIntValue("Port", section, 80);
  rec.Channel = ini.GetIntValue("Channel", section, 1);
  rec.Brand = static_cast<LITE_BRAND>(ini.GetIntValue("Brand", section, 1));
  rec.Manufacturer = static_cast<LITE_MANUFACTURER>(ini.GetIntValue("Manufacturer", section, 1));
  rec.Protocol = static_cast<LITE_PROTOCOL>(ini.GetIntValue("Protocol", section, LITE_PROTOCOL_HTTP));
  rec.ID = ch;
}

bool SameCamera(const LITE_CONNECT_PARAM& a, const LITE_CONNECT_PARAM& b) {
  return strncmp(a.HostIP, b.HostIP, 127) == 0 && a.Port == b.Port && strncmp(a.UserName, b.UserName, 31) == 0 &&
         strncmp(a.Password, b.Password, 31) == 0;
}

// "RECONN1" for the channel, then the daemon's reply; a missing queue is
// no error (the daemon reads the settings at its next connect anyway).
void Reconnect(int ch) {
  int id = -1;
  if (QvSysVQueueGet(QvIpcKey(0), FALSE, 0, &id) != 0) return;
  char text[CAMMSG_TEXT_SIZE] = "RECONN1";
  if (QvSysVQueueSend(id, ch + 1, text, sizeof(text), FALSE) != 0) return;
  for (DWORD waited = 0; waited < kReconnectReplyMs; waited += kReplyPollMs) {
    char reply[CAMRCVMSG_TEXT_SIZE];
    if (QvSysVQueueReceive(id, CAMMSG_TYPE_REPLY, reply, sizeof(reply), TRUE, nullptr, nullptr) == 0) return;
    SleepMs(kReplyPollMs);
  }
}

}  // namespace

const IPCamInfoItem kArecontInfoRow = {
    TRUE,
    LITE_MANUFACTORER_ARECONT,
    ArecontAutoDetectModule,
    ArecontGetVideoParam,
    ArecontSetVideoParam,
    ArecontCheckManufacturer,
    nullptr,
    ArecontGetIOInfo,
    ArecontIsSupportMD,
    ArecontSupportedProtocols,
    ArecontGetDefaultProtocol,
    ArecontIsProtocolEnabled,
    ArecontGetWebInterfaceUrl,
    ArecontGetCamNumInfo,
    nullptr,
    ArecontIsSupportDualStreaming,
    ArecontGetSubStreamParam,
    nullptr,
};

// Kept as code, not a table: the settings are the recorder's own (stored), not read from the camera.
BOOL ArecontGetVideoParam(LITE_CONNECT_PARAM* connParam, CAMERA_VIDEO_PARAM* videoParam) {
  if (connParam == nullptr || videoParam == nullptr || !Reachable(connParam)) return FALSE;
  videoParam->VideoFormatList = 1u << COMPRESS_MJPEG;
  if (OffersH264(connParam)) videoParam->VideoFormatList |= 1u << COMPRESS_H264;
  videoParam->ResolutionNameList = "full;half";
  videoParam->ResolutionValueList = "full;half";
  videoParam->QualityNameList = kQualityNames;
  videoParam->QualityValueList = kQualityValues;
  videoParam->FramerateNameList = kRates;
  videoParam->FramerateValueList = kRates;
  CAMERA_PARAM_INI flags = StreamFlags();
  const BOOL loaded = IPCamLoadVideoParamFromIni(connParam, videoParam, &flags);
  if (videoParam->VideoFormatList == (1u << COMPRESS_MJPEG)) videoParam->VideoFormatValue = COMPRESS_MJPEG;
  if (!loaded) {
    videoParam->VideoFormatValue =
        (videoParam->VideoFormatList & (1u << COMPRESS_H264)) != 0 ? COMPRESS_H264 : COMPRESS_MJPEG;
    videoParam->ResolutionValue = "full";
    videoParam->FramerateValue = "5";
    videoParam->QualityValue = "10";
  }
  videoParam->bHasAudio = FALSE;
  videoParam->bEnableAudio = FALSE;
  return TRUE;
}

// Kept as code, not a table: it only stores the settings.
BOOL ArecontSetVideoParam2(LITE_CONNECT_PARAM* connParam, CAMERA_VIDEO_PARAM* videoParam) {
  CAMERA_PARAM_INI flags = StreamFlags();
  return IPCamSaveVideoParamInIni(connParam, videoParam, &flags);
}

// Kept as code, not a table: the settings are stored for every channel sharing the camera, which then reconnect.
BOOL ArecontSetVideoParam(LITE_CONNECT_PARAM* connParam, CAMERA_VIDEO_PARAM* videoParam) {
  if (connParam == nullptr || videoParam == nullptr) return FALSE;
  if (!ArecontUseSharedReceiver(connParam)) return ArecontSetVideoParam2(connParam, videoParam);

  char* path = GetIniLocation("camera.ini", INI_PERM_RO);
  if (path == nullptr) return FALSE;
  CIniFile ini(path, INI_MODE_RO);
  free(path);
  if (!ini.IsOpened()) return FALSE;

  CAMERA_VIDEO_PARAM saved;
  CAMERA_PARAM_INI loadFlags = StreamFlags();
  BOOL result = IPCamLoadVideoParamFromIni(connParam, &saved, &loadFlags);
  CAMERA_PARAM_INI common{};
  common.FramerateInIni = TRUE;
  common.VideoFormatInIni = videoParam->VideoFormatValue != saved.VideoFormatValue;

  bool marked[MAX_NUM_OF_IPCAM] = {};
  for (int ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) {
    LITE_CONNECT_PARAM sibling;
    ReadChannel(ini, ch, sibling);
    if (!SameCamera(sibling, *connParam) || !ArecontUseSharedReceiver(&sibling)) continue;
    CAMERA_VIDEO_PARAM own;
    CAMERA_PARAM_INI ownFlags = StreamFlags();
    IPCamLoadVideoParamFromIni(&sibling, &own, &ownFlags);
    CAMERA_PARAM_INI flags = common;
    if (sibling.Channel == connParam->Channel) {
      flags.ResolutionInIni = TRUE;
      flags.QualityInIni = TRUE;
    } else {
      // Quality is kept per resolution: it reaches sensors at the same one.
      flags.QualityInIni = videoParam->ResolutionValue == own.ResolutionValue;
    }
    result = IPCamSaveVideoParamInIni(&sibling, videoParam, &flags);
    marked[ch] = true;
  }
  for (int ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch)
    if (marked[ch]) Reconnect(ch);
  return result;
}
