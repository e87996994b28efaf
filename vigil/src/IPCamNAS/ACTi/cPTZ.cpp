#include "IPCamNAS/ACTi/cPTZ.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/PathConst.h"

namespace {

const char kCommands[][16] = {"PANLEFT",      "PANRIGHT",      "TILTUP",      "TILTDOWN",  "MOVEUPLEFT",  "MOVEUPRIGHT",
                              "MOVEDOWNLEFT", "MOVEDOWNRIGHT", "PANTILTSTOP", "ZOOMIN",    "ZOOMOUT",     "ZOOMSTOP",
                              "FOCUSIN",      "FOCUSOUT",      "FOCUSSTOP",   "FOCUSAUTO", "IRISOPEN",    "IRISCLOSE",
                              "IRISSTOP",     "IRISAUTO",      "PRESETGOTO",  "PRESETSET", "PRESETCLEAR", "PRESETTOUR",
                              "OSDON",        "OSDOFF",        "OSDUP",       "OSDDOWN",   "OSDLEFT",     "OSDRIGHT",
                              "OSDENTER",     "OSDLEAVE",      "BLC",         "DAYNIGHT"};
constexpr size_t kListLimit = 2407;

template <size_t N>
void Copy(char (&dst)[N], const char* src) {
  snprintf(dst, N, "%s", src != nullptr ? src : "");
}

// Appends "text," while the list stays within its limit.
void AppendEntry(char* list, const char* text, size_t textLength) {
  const size_t used = strlen(list);
  if (used + textLength + 1 > kListLimit) return;
  memcpy(list + used, text, textLength);
  list[used + textLength] = ',';
  list[used + textLength + 1] = '\0';
}

}  // namespace

cPTZ::cPTZ() : m_iGategoryCount(0), m_iCommandCount(0), m_iPostMode(0), m_hNet(nullptr), m_dwAddrID(0), m_dwPort(0) {
  caFileName[0] = m_caServerIP[0] = m_caAccount[0] = m_caPassword[0] = m_caLastCommand[0] = m_caListTemp[0] = '\0';
}

cPTZ::cPTZ(const char* fileName, const char* serverIP, const char* account, const char* password, int postMode,
           DWORD addrId, DWORD port)
    : cPTZ() {
  Copy(caFileName, fileName);
  Copy(m_caServerIP, serverIP);
  Copy(m_caAccount, account);
  Copy(m_caPassword, password);
  m_dwAddrID = addrId;
  m_dwPort = port;
  ReadScriptFile();
  m_iPostMode = postMode;
}

BOOL cPTZ::CreateDeviceByFile(const char* fileName, const char* serverIP, const char* account, const char* password,
                              int postMode, DWORD addrId) {
  Close();
  m_oPaser = cPTZPaser();
  m_caLastCommand[0] = '\0';
  Copy(caFileName, fileName);
  Copy(m_caServerIP, serverIP);
  Copy(m_caAccount, account);
  Copy(m_caPassword, password);
  m_dwAddrID = addrId;
  // An unreadable script fails as an empty one does.
  const int lines = ReadScriptFile();
  m_iPostMode = postMode;
  return lines > 0 ? TRUE : FALSE;
}

BOOL cPTZ::CreateDeviceByRS(const BYTE* buffer, const char* serverIP, const char* account, const char* password,
                            int postMode, DWORD addrId, const char* vendor, const char* protocol) {
  if (buffer == nullptr) return FALSE;
  snprintf(caFileName, sizeof(caFileName), "%s_%s", vendor != nullptr ? vendor : "",
           protocol != nullptr ? protocol : "");
  Copy(m_caServerIP, serverIP);
  Copy(m_caAccount, account);
  Copy(m_caPassword, password);
  m_dwAddrID = addrId;
  m_iPostMode = postMode;
  return FALSE;
}

int cPTZ::ReadScriptFile() {
  const std::string path = caFileName[0] == '/' ? QvRootPath(caFileName) : std::string(caFileName);
  FILE* file = fopen(path.c_str(), "r");
  if (file == nullptr) return -1;
  char line[kPTZLineChars + 1];
  while (GetString(line, sizeof(line), file) != nullptr) CommandList.emplace_back(line);
  fclose(file);
  SetProperties();
  return static_cast<int>(CommandList.size());
}

int cPTZ::SetProperties() {
  // Scripts named "...\GE_Kalatel.ptz" carry their own checksum rule.
  char name[512];
  Copy(name, caFileName);
  char* parts[512];
  const int count = StringToken(name, "\\", parts, 512);
  if (count > 2) {
    char* last = parts[count - 1];
    char* dot = strchr(last, '.');
    if (dot != nullptr) *dot = '\0';
    char* pieces[64];
    if (StringToken(last, "_", pieces, 64) >= 2 && strcmp(pieces[0], "GE") == 0 && strcmp(pieces[1], "Kalatel") == 0) {
      m_oPaser.m_iProtocol = kPTZProtocolGEKalatel;
    }
  }
  // The head's address counts also for scripts without a checksum line.
  m_oPaser.m_dwAddrID = static_cast<int>(m_dwAddrID);
  enum { kStart, kPos, kChecksum, kInterval, kMouse, kPanel, kKeys };
  static const char* const keys[kKeys] = {"ADDRIDSTART", "ADDRIDPOS", "CHECKSUM", "INTERVAL", "MOUSEPTZ", "PANEL"};
  bool found[kKeys] = {};
  for (const std::string& line : CommandList) {
    char copy[kPTZLineChars + 1];
    Copy(copy, line.c_str());
    char* fields[kPTZLineChars + 1];
    const int n = StringToken(copy, ";", fields, kPTZLineChars + 1);
    const char* value = n >= 2 ? fields[1] : "";
    int key = 0;
    while (key < kKeys && (found[key] || strcmp(fields[0], keys[key]) != 0)) ++key;
    if (key == kKeys) {
      if (found[kStart] && found[kPos] && found[kChecksum] && found[kInterval] && found[kPanel]) break;
      continue;
    }
    found[key] = true;
    switch (key) {
      case kStart:
        m_oPaser.m_iIDStart =
            static_cast<int>(strncmp(value, "0x", 2) == 0 || strncmp(value, "0X", 2) == 0 ? strtol(value, nullptr, 16)
                                                                                          : strtol(value, nullptr, 10));
        break;
      case kPos: m_oPaser.m_iIDPos = atoi(value); break;
      case kChecksum: m_oPaser.SetChecksumRule(line.c_str(), m_dwAddrID); break;
      case kInterval: m_oPaser.m_iInterval = atoi(value); break;
      case kMouse: m_oPaser.m_iMousePTZ = atoi(value); break;
      case kPanel: Copy(m_oPaser.m_caPanel, value); break;
    }
  }
  return 1;
}

int cPTZ::SetProperties(int idStart, int idPos) {
  m_oPaser.m_iIDStart = idStart;
  m_oPaser.m_iIDPos = idPos;
  return 0;
}

const BYTE* cPTZ::SendCommand(const char* name, int p1, int p2, DWORD& length) {
  length = 0;
  if (name == nullptr) return nullptr;
  for (const std::string& line : CommandList) {
    if (line[0] == '[') continue;
    char copy[kPTZLineChars + 1];
    Copy(copy, line.c_str());
    char* fields[kPTZLineChars + 1];
    const int n = StringToken(copy, ";", fields, kPTZLineChars + 1);
    if (n <= 3 || strncmp(fields[0], name, 128) != 0 || atoi(fields[1]) != p1 || atoi(fields[2]) != p2) continue;
    Copy(m_caLastCommand, name);
    return m_oPaser.CalculateChecksum(line.c_str(), length);
  }
  return nullptr;
}

const char* cPTZ::GetCategoryList() {
  m_iGategoryCount = 0;
  m_caListTemp[0] = '\0';
  if (CommandList.empty()) return nullptr;
  for (const std::string& line : CommandList) {
    if (line[0] != '[') continue;
    const size_t end = line.find(']');
    AppendEntry(m_caListTemp, line.c_str() + 1, (end == std::string::npos ? line.size() : end) - 1);
    ++m_iGategoryCount;
  }
  return m_caListTemp;
}

const char* cPTZ::GetCommandList() {
  m_listCommand.clear();
  m_iCommandCount = 0;
  m_caListTemp[0] = '\0';
  if (CommandList.empty()) return nullptr;
  for (const std::string& line : CommandList) {
    if (line[0] == '[') continue;
    const std::string name = line.substr(0, line.find(';'));
    bool listed = false;
    for (const char* entry : m_listCommand) listed = listed || strncmp(entry, name.c_str(), name.size()) == 0;
    if (listed) continue;
    for (const auto& command : kCommands) {
      if (name.compare(0, strlen(command), command) != 0) continue;
      m_listCommand.push_back(command);
      ++m_iCommandCount;
      break;
    }
  }
  for (const char* entry : m_listCommand) AppendEntry(m_caListTemp, entry, strlen(entry));
  return m_caListTemp;
}

int cPTZ::Close() {
  CommandList.clear();
  m_listCommand.clear();
  return 1;
}
