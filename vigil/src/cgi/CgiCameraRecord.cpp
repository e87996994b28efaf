#include "cgi/CgiCameraRecord.h"

#include <cstring>
#include <string>

#include "base/Globals.h"
#include "cgi/CgiText.h"

namespace {

template <size_t N>
void CopyCut(char (&dst)[N], const std::string& text) {
  const size_t n = text.size() < N - 1 ? text.size() : N - 1;
  memcpy(dst, text.data(), n);
  dst[n] = '\0';
}

}  // namespace

LITE_CONNECT_PARAM CgiReadCameraRecord(CIniFile& ini, int ch, const CgiRecordDefaults& d) {
  const std::string section = CgiCameraSection(ch);
  LITE_CONNECT_PARAM p;
  memset(&p, 0, sizeof(p));
  CopyCut(p.CameraName, ini.GetValue("CameraName", section));
  CopyCut(p.HostIP, ini.GetValue("HostIP", section));
  if (d.account) {
    CopyCut(p.UserName, ini.GetValue("UserName", section));
    CopyCut(p.Password, ini.GetValue("Password", section));
  }
  p.Port = ini.GetIntValue("Port", section, static_cast<int>(d.port));
  p.Channel = ini.GetIntValue("Channel", section, static_cast<int>(d.channel));
  p.Brand = static_cast<LITE_BRAND>(ini.GetIntValue("Brand", section, d.brand));
  p.Manufacturer = static_cast<LITE_MANUFACTURER>(ini.GetIntValue("Manufacturer", section, d.manufacturer));
  CopyCut(p.ModelName, ini.GetValue("ModelName", section));
  p.Protocol = static_cast<LITE_PROTOCOL>(ini.GetIntValue("Protocol", section, d.protocol));
  p.ID = ch;
  return p;
}

int CgiChannelIndexParam(const char* name, bool* valid) {
  const int ch = CgiIntParam(name, -1);
  *valid = ch >= 0 && ch < NUM_OF_IPCAM;
  return ch;
}
