#include "cgi/CgiDaemonQueue.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/IniFile.h"
#include "base/PathConst.h"
#include "base/SysVQueue_linux.h"
#include "base/utils_files.h"
#include "base/utils_text.h"
#include "core/CamMsg.h"

namespace {

constexpr DWORD kPollMs = 10;
constexpr int kMaxWaitMs = 600000;

int QueueId() {
  int id = -1;
  return QvSysVQueueGet(QvIpcKey(IPC_KEY_DAEMON_OFFSET), FALSE, 0, &id) == 0 ? id : -1;
}

DWORD WaitSetting(const char* key, DWORD fallback) {
  char* path = GetIniLocation("daemon.ini", INI_PERM_RO);
  if (path == nullptr) return fallback;
  CIniFile ini(path, INI_MODE_RO);
  free(path);
  const std::string text = ini.GetValue(key, "CommandQueue");
  if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos) return fallback;
  const int ms = atoi(text.c_str());
  return ms <= kMaxWaitMs ? static_cast<DWORD>(ms) : fallback;
}

}  // namespace

DWORD CgiReplyWaitMs() { return WaitSetting("ReplyWaitMs", CGI_REPLY_WAIT_MS); }

DWORD CgiReconnectWaitMs() { return WaitSetting("ReconnectWaitMs", CGI_RECONNECT_WAIT_MS); }

BOOL CgiDaemonQueueExists() { return QueueId() >= 0; }

BOOL CgiSendCommand(long type, const char* word) {
  const int id = QueueId();
  if (id < 0 || word == nullptr) return FALSE;
  char text[CAMMSG_TEXT_SIZE] = {};
  strncpy(text, word, sizeof(text) - 1);
  return QvSysVQueueSend(id, type, text, sizeof(text), FALSE) == 0;
}

BOOL CgiWaitReply(void* reply, size_t size, DWORD waitMs) {
  memset(reply, 0, size);
  const int id = QueueId();
  if (id < 0 || size > CAMRCVMSG_TEXT_SIZE) return FALSE;
  const DWORD start = GetMsCount();
  for (;;) {
    char buf[QV_SYSV_MAX_TEXT];
    size_t got = 0;
    const int err = QvSysVQueueReceive(id, CAMMSG_TYPE_REPLY, buf, sizeof(buf), TRUE, nullptr, &got);
    if (err == 0) {
      if (got == size) {
        memcpy(reply, buf, size);
        return TRUE;
      }
      // Someone else's: back where its owner will look for it.
      QvSysVQueueSend(id, CAMMSG_TYPE_REPLY, buf, got, TRUE);
    } else if (err != ENOMSG && err != EINTR) {
      return FALSE;
    }
    if (GetMsCount() - start >= waitMs) return FALSE;
    SleepMs(kPollMs);
  }
}
