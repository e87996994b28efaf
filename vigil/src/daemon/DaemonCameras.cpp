#include "daemon/DaemonCameras.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/Globals.h"
#include "base/IniFile.h"
#include "base/QvAssert.h"
#include "base/utils_files.h"
#include "core/DaemonTrace.h"
#include "core/IPCamInfo.h"
#include "daemon/IPCamMonitor.h"
#include "daemon/main_lite.h"

namespace {

const char* const kCameraIni = "camera.ini";

// Copies at most size - 1 bytes and always terminates.
template <size_t N>
void CopyText(char (&dst)[N], const std::string& src) {
  size_t n = src.size() < N - 1 ? src.size() : N - 1;
  memcpy(dst, src.data(), n);
  dst[n] = '\0';
}

}  // namespace

int retrieve_ipcam(int ch, CIniFile& iniCam, LITE_CONNECT_PARAM& connParam) {
  const QvString section = CameraIniSection(ch);
  CopyText(connParam.CameraName, iniCam.GetValue("CameraName", section));
  CopyText(connParam.HostIP, iniCam.GetValue("HostIP", section));
  CopyText(connParam.UserName, iniCam.GetValue("UserName", section));
  CopyText(connParam.Password, iniCam.GetValue("Password", section));
  connParam.Port = iniCam.GetIntValue("Port", section, 80);
  connParam.Channel = iniCam.GetIntValue("Channel", section, 1);
  connParam.Brand = static_cast<LITE_BRAND>(iniCam.GetIntValue("Brand", section, 1));
  connParam.Manufacturer = static_cast<LITE_MANUFACTURER>(iniCam.GetIntValue("Manufacturer", section, 1));
  CopyText(connParam.ModelName, iniCam.GetValue("ModelName", section));
  connParam.Protocol = static_cast<LITE_PROTOCOL>(iniCam.GetIntValue("Protocol", section, LITE_PROTOCOL_HTTP));
  connParam.ID = ch;
  return 0;
}

BOOL ReadCameraRecord(int ch, LITE_CONNECT_PARAM& rec) {
  char* path = GetIniLocation(kCameraIni, INI_PERM_RO);
  if (path == nullptr) return FALSE;
  CIniFile ini(path, INI_MODE_RO);
  free(path);
  if (!ini.IsOpened()) return FALSE;
  retrieve_ipcam(ch, ini, rec);
  return TRUE;
}

void SetChannelTables(int ch, const LITE_CONNECT_PARAM& rec) {
  g_CameraName.Set(ch, rec.CameraName);
  char text[64];
  snprintf(text, sizeof(text), "%d", CAMERA_ID_BASE + ch);
  g_CameraID.Set(ch, text);
  snprintf(text, sizeof(text), "%s %s", IPCamGetBrandName(rec.Brand), rec.ModelName);
  g_CameraModel.Set(ch, text);
}

BOOL ReloadLensPositions() {
  char positions[MAX_NUM_OF_IPCAM][16];
  for (int ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) g_IMVCameraPosition.Get(ch, positions[ch]);
  if (GetImmerVisionCameraPosition(positions) != 1) {
    QV_ASSERT_FAILF("lens positions not read");
    return FALSE;
  }
  for (int ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) g_IMVCameraPosition.Set(ch, positions[ch]);
  return TRUE;
}

int CreateCamerasFromIni() {
  LITE_CONNECT_PARAM record;
  memset(&record, 0, sizeof(record));
  char* path = GetIniLocation(kCameraIni, INI_PERM_RO);
  // A missing file gives an unopened reader: every channel reads as unconfigured.
  CIniFile ini(path, INI_MODE_RO);
  if (path == nullptr) printf("camera.ini: not found, no camera configured\n");
  free(path);
  int created = 0;
  for (int ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) {
    retrieve_ipcam(ch, ini, record);
    SetChannelTables(ch, record);
    if (record.HostIP[0] == '\0') continue;
    if (g_pIPCamMonitor->CreateIPCam(&record, TRUE, FALSE)) {
      ++created;
      DaemonTrace("start: camera %d created", ch);
    } else {
      printf("camera.ini: Camera%02d refused (brand %d, family %d, protocol %d)\n", ch + 1,
             static_cast<int>(record.Brand), static_cast<int>(record.Manufacturer), static_cast<int>(record.Protocol));
    }
    traceConnParam(&record);
  }
  return created;
}
