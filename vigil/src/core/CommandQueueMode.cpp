#include "core/CommandQueueMode.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/IniFile.h"
#include "base/utils_files.h"
#include "core/CamMsg.h"

unsigned int CommandQueueMode() {
  char* path = GetIniLocation("daemon.ini", INI_PERM_RO);
  if (path == nullptr) return CAMMSG_QUEUE_DEFAULT_MODE;
  CIniFile ini(path, INI_MODE_RO);
  free(path);
  std::string text = ini.GetValue("Mode", "CommandQueue");
  if (text.empty()) return CAMMSG_QUEUE_DEFAULT_MODE;
  char* end = nullptr;
  unsigned long mode = strtoul(text.c_str(), &end, 8);
  if (end == text.c_str() || *end != '\0' || mode > 0777) {
    printf("daemon.ini: [CommandQueue] Mode \"%.16s\" is not an octal mode, 0600 used\n", text.c_str());
    return CAMMSG_QUEUE_DEFAULT_MODE;
  }
  return (static_cast<unsigned int>(mode) & 0666) | 0600;
}
