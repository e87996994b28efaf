#include "daemon/DaemonQueue.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/IniFile.h"
#include "base/PathConst.h"
#include "base/SysVQueue_linux.h"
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

BOOL CreateCommandQueue(unsigned int mode, int* id) {
  const int key = QvIpcKey(IPC_KEY_DAEMON_OFFSET);
  int q = -1;
  if (QvSysVQueueGet(key, TRUE, mode, &q) != 0) {
    printf("msgget FAIL\n");
    return FALSE;
  }
  // Made exclusively, so a queue another account slipped in between the
  // removal and the creation is never taken over with its wider mode.
  for (int attempt = 0; attempt < 3; ++attempt) {
    int err = QvSysVQueueRemove(q);
    if (err != 0) {
      printf("msgctl(IPC_RMID) FAIL errno=%d\n", err);
      *id = q;
      return TRUE;
    }
    err = QvSysVQueueGet(key, TRUE, mode, &q, TRUE);
    if (err == 0) {
      *id = q;
      return TRUE;
    }
    if (err != EEXIST || QvSysVQueueGet(key, FALSE, 0, &q) != 0) break;
  }
  printf("msgget FAIL\n");
  return FALSE;
}

void RemoveCommandQueue(int id) {
  int err = QvSysVQueueRemove(id);
  if (err != 0) printf("msgctl(IPC_RMID) FAIL errno=%d\n", err);
}

void SendCommandReply(int id, const void* data, size_t size) {
  int err = QvSysVQueueSend(id, CAMMSG_TYPE_REPLY, data, size, TRUE);
  if (err != 0) printf("reply FAIL errno=%d\n", err);
}
