#include "base/SysVQueue_linux.h"

#include <errno.h>
#include <sys/ipc.h>
#include <sys/msg.h>

#include <cstring>

namespace {

struct KernelMsg {
  long mtype;
  char mtext[QV_SYSV_MAX_TEXT];
};

}  // namespace

int QvSysVQueueGet(int key, BOOL create, unsigned int mode, int* id, BOOL exclusive) {
  int flags = static_cast<int>(mode & 0777);
  if (create) flags |= IPC_CREAT;
  if (create && exclusive) flags |= IPC_EXCL;
  int q = msgget(static_cast<key_t>(key), flags);
  if (q < 0) return errno;
  if (id) *id = q;
  return 0;
}

int QvSysVQueueRemove(int id) { return msgctl(id, IPC_RMID, nullptr) == 0 ? 0 : errno; }

int QvSysVQueueSend(int id, long type, const void* text, size_t size, BOOL noWait) {
  if (type <= 0 || size > QV_SYSV_MAX_TEXT || (size > 0 && text == nullptr)) return EINVAL;
  KernelMsg msg;
  memset(&msg, 0, sizeof(msg));
  msg.mtype = type;
  if (size > 0) memcpy(msg.mtext, text, size);
  if (msgsnd(id, &msg, size, noWait ? IPC_NOWAIT : 0) != 0) return errno;
  return 0;
}

int QvSysVQueueReceive(int id, long typeSelect, void* text, size_t size, BOOL noWait, long* type, size_t* received) {
  if (size > QV_SYSV_MAX_TEXT || text == nullptr) return EINVAL;
  KernelMsg msg;
  memset(&msg, 0, sizeof(msg));
  ssize_t n = msgrcv(id, &msg, size, typeSelect, MSG_NOERROR | (noWait ? IPC_NOWAIT : 0));
  if (n < 0) return errno;
  memset(text, 0, size);
  memcpy(text, msg.mtext, static_cast<size_t>(n));
  if (type) *type = msg.mtype;
  if (received) *received = static_cast<size_t>(n);
  return 0;
}

long QvSysVQueueCount(int id) {
  struct msqid_ds ds;
  if (msgctl(id, IPC_STAT, &ds) != 0) return -1;
  return static_cast<long>(ds.msg_qnum);
}
