// "substreaming_setting" and "substreaming_update": each channel's
// sub-stream switch in "dualstreaming.ini", with what the channel's model
// offers as sub-streams; and the switch's reset on a camera change.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "base/Globals.h"
#include "base/IniFile.h"
#include "base/QvAssert.h"
#include "base/utils_files.h"
#include "cgi/CgiCameraRecord.h"
#include "cgi/CgiCommands.h"
#include "cgi/CgiDaemonQueue.h"
#include "cgi/CgiParams.h"
#include "cgi/CgiReply.h"
#include "cgi/CgiStreamSettings.h"
#include "cgi/CgiText.h"
#include "core/IPCamInfo.h"

namespace {

const char* const kFile = "dualstreaming.ini";

void SubStreamError(const std::string& message) {
  static const char kSentence[] = "There are some error when proocessing sub-streaming settings.\n";
  CgiLowerHeaderLines("text/plain", static_cast<long>(sizeof(kSentence) - 1 + message.size() + 1));
  printf("%s%s\n", kSentence, message.c_str());
}

std::string Xml(const std::string& text) { return CgiEscaped(text, 1023, 1024); }

// A sub-stream format as the page names it.
std::string Format(const char* format) { return strcmp(format, "jpeg") == 0 ? "Motion JPEG" : format; }

}  // namespace

int cgi_ipcam_substreaming() {
  char* cameraPath = GetIniLocation("camera.ini", INI_PERM_RO);
  char* streamPath = GetIniLocation(kFile, INI_PERM_RO);
  std::unique_ptr<CIniFile> cameras, streams;
  std::string failure;
  if (cameraPath == nullptr) {
    failure = "no camera.ini";
  } else if (streamPath == nullptr) {
    failure = "no dualstreaming.ini";
  } else {
    cameras.reset(new CIniFile(cameraPath, INI_MODE_RO));
    if (!cameras->IsOpened()) {
      failure = CgiBusyOr("camera.ini", cameras->LockBusy(), "open camera.ini failed");
    } else {
      streams.reset(new CIniFile(streamPath, INI_MODE_RO));
      if (!streams->IsOpened()) failure = CgiBusyOr(kFile, streams->LockBusy(), "open dualstreaming.ini failed");
    }
  }
  free(cameraPath);
  free(streamPath);
  if (!failure.empty()) {
    SubStreamError(failure);
    return 0;
  }
  CgiHeaderLines("application/xml; charset=utf-8");
  printf("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Root>\n");
  for (int i = 0; i < NUM_OF_IPCAM; ++i) {
    LITE_CONNECT_PARAM p = CgiReadCameraRecord(*cameras, i, kCgiListDefaults);
    const char* vendor =
        p.Brand >= 1 && p.Brand <= 41 && sm_brand_list[p.Brand].enabled ? sm_brand_list[p.Brand].BrandName : "";
    const int kind = IPCamIsSupportDualStreaming(&p);
    const int enabled = streams->GetIntValue("Enable", CgiCameraSection(i), 0);
    SUB_STREAM_PARAM sub;
    memset(&sub, 0, sizeof(sub));
    if (!IPCamGetSubStreamParam(&p, &sub)) memset(&sub, 0, sizeof(sub));
    printf(
        "<IPCamera><ChannelIndex>%d</ChannelIndex><CameraName>%s</CameraName><CameraVendor>%s</CameraVendor>"
        "<CameraModel>%s</CameraModel><SubStreaming>%d</SubStreaming><SubStreamingType>%d</SubStreamingType>",
        i, Xml(p.CameraName).c_str(), Xml(vendor).c_str(), Xml(p.ModelName).c_str(), enabled, kind);
    printf(
        "<LowFormat>%s</LowFormat><LowFramerate>%s</LowFramerate><LowResolution>%s</LowResolution>"
        "<MinimumFormat>%s</MinimumFormat><MinimumFramerate>%s</MinimumFramerate>"
        "<MinimumResolution>%s</MinimumResolution></IPCamera>\n",
        Xml(Format(sub.sFormatLow)).c_str(), Xml(sub.sFrameRateRangeLow).c_str(), Xml(sub.sResolutionRangeLow).c_str(),
        Xml(Format(sub.sFormatMin)).c_str(), Xml(sub.sFrameRateRangeMin).c_str(), Xml(sub.sResolutionRangeMin).c_str());
  }
  printf("</Root>\n");
  return 0;
}

int cgi_ipcam_substreaming_update() {
  const char* channel = getval("channel");
  const char* enable = getval("enable");
  if (channel == nullptr || enable == nullptr) {
    SubStreamError("parameter is not enough.");
    return 0;
  }
  const int ch = CgiAtoi(channel);
  if (ch < 0 || ch >= NUM_OF_IPCAM) {
    SubStreamError("channel is not correct.");
    return 0;
  }
  bool busy = false;
  std::unique_ptr<CIniFile> ini = CgiOpenSettings(kFile, true, &busy);
  if (!ini) {
    SubStreamError(CgiBusyOr(kFile, busy, "open dualstreaming.ini failed"));
    return 0;
  }
  ini->SetValue("Enable", CgiAtoi(enable), CgiCameraSection(ch));
  if (!ini->FlushToFile()) {
    SubStreamError("save dualstreaming.ini failed");
    return 0;
  }
  NotifyBackupConfToFlash(kFile);
  CgiSendCommand(ch + 1, "SSUPDATED");
  CgiHeaderLines("text/plain");
  printf("Sub-streaming settings update ok.\r\n");
  return 0;
}

BOOL Clear2ndStreamSetting(int channel_index) {
  std::unique_ptr<CIniFile> ini = CgiOpenSettings(kFile, true);
  if (!ini) {
    QV_ASSERT_FAILF("%s not opened", kFile);
    return FALSE;
  }
  ini->SetValue("Enable", "0", CgiCameraSection(channel_index));
  if (!ini->FlushToFile()) return FALSE;
  NotifyBackupConfToFlash(kFile);
  return TRUE;
}
