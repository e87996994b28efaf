#include "cgi/CgiText.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/utils_files.h"
#include "base/utils_text.h"
#include "cgi/CgiReply.h"
#include "cgi/CgiParams.h"

std::string CgiEscaped(const std::string& text, size_t maxLen, int bufSize) {
  std::vector<char> buf(static_cast<size_t>(bufSize), '\0');
  const std::string cut = text.substr(0, std::min(maxLen, static_cast<size_t>(bufSize) - 1));
  cut.copy(buf.data(), cut.size());
  escapeXML(buf.data(), bufSize);
  return buf.data();
}

std::string CgiXmlUnescaped(const std::string& text) {
  static const char* const entities[][2] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
  std::string out;
  for (size_t i = 0; i < text.size();) {
    bool replaced = false;
    for (const auto& e : entities) {
      const size_t n = strlen(e[0]);
      if (text.compare(i, n, e[0]) == 0) {
        out += e[1];
        i += n;
        replaced = true;
        break;
      }
    }
    if (!replaced) out += text[i++];
  }
  return out;
}

int CgiAtoi(const char* text) {
  if (text == nullptr) return 0;
  const long long n = strtoll(text, nullptr, 10);  // saturates, unlike atoi
  return static_cast<int>(std::max<long long>(INT_MIN, std::min<long long>(INT_MAX, n)));
}

int CgiIntParam(const char* name, int def) {
  const char* v = getval(name);
  return v ? CgiAtoi(v) : def;
}

std::string CgiCameraSection(int ch) {
  char section[32];
  snprintf(section, sizeof(section), "Camera%02d", ch + 1);
  return section;
}

std::unique_ptr<CIniFile> CgiOpenCameraIni(bool mustOpen) {
  char* path = GetIniLocation("camera.ini", INI_PERM_RO);
  std::unique_ptr<CIniFile> ini;
  if (path != nullptr) ini.reset(new CIniFile(path, INI_MODE_RO));
  free(path);
  if (ini && mustOpen && !ini->IsOpened()) ini.reset();
  if (!ini) CgiErrorPage("Can't open <em>camera.ini</em>");
  return ini;
}

std::unique_ptr<CIniFile> CgiOpenSettings(const char* name, bool write, bool* busy) {
  if (busy != nullptr) *busy = false;
  char* path = GetIniLocation(name, write ? INI_PERM_RW : INI_PERM_RO);
  if (path == nullptr) return nullptr;
  std::unique_ptr<CIniFile> ini(new CIniFile(path, write ? INI_MODE_RW : INI_MODE_RO));
  free(path);
  if (busy != nullptr) *busy = ini->LockBusy();
  if (!ini->IsOpened()) ini.reset();
  return ini;
}
