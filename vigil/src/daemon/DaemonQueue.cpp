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
