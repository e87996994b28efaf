// vigilctl: sends one command word to the recorder daemon's command queue,
// as the web commands do, and prints the reply of the commands that have one.
//
//   vigilctl [-t TYPE | -c CHANNEL | -a] [-w MS] [-k KEY] WORD
//
//   -t TYPE     message type 1-1000 (default 256, "all channels")
//   -c CHANNEL  a camera channel 1-9 (the type is the channel number)
//   -a          all channels (type 256)
//   -w MS       how long to wait for a reply (default 5000)
//   -k KEY      queue key (default: the daemon's key, VIGIL_IPC_KEY_BASE or 4040)
//
// Exit status: 0 sent (and the reply came), 1 bad usage, 2 no queue or the
// send failed, 3 no reply in time.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/PathConst.h"
#include "base/SysVQueue_linux.h"
#include "base/utils_text.h"
#include "core/CamMsg.h"
#include "ToolArgs.h"

namespace {

void Usage() {
  fprintf(stderr,
          "usage: vigilctl [-t TYPE | -c CHANNEL | -a] [-w MS] [-k KEY] WORD\n"
          "  WORD: RECONN CAMMOD RECONN1 DISCONN STATUS STOPREC STARTREC CPUMEM RECMODE\n"
          "        STARTMANUREC STOPMANUREC RECSCHE EVTACT SERVER EMAIL CMSSERV\n"
          "        USERLOGIN<n> ARCHIVE LENSUPDATED SSUPDATED IOBOXMOD IOPINMOD RESTART\n"
          "        DISKSTATUS\n"
          "  STATUS for all channels also prints the recording disk's state.\n");
}

// Waits for the next reply, polling so that a daemon that never answers
// cannot hang the caller.
bool WaitReply(int id, void* buf, size_t size, long waitMs) {
  for (long waited = 0;; waited += 10) {
    size_t got = 0;
    int err = QvSysVQueueReceive(id, CAMMSG_TYPE_REPLY, buf, size, TRUE, nullptr, &got);
    if (err == 0) return true;
    if (err != ENOMSG || waited >= waitMs) return false;
    SleepMs(10);
  }
}

void PrintStatus(const CamStatusReply& r, long type) {
  if (type != CAMMSG_TYPE_ALL_CHANNELS) {
    printf("channel %ld: connection %u\n", type, r.status[0] & 3u);
    return;
  }
  for (int ch = 0; ch < 9; ++ch) {
    unsigned b = r.status[ch];
    printf("channel %d: connection %u%s%s%s%s%s, %.2f fps, %.2f kbit/s\n", ch + 1, b & 3u,
           (b & CAMSTATUS_RECORDING) ? ", recording" : "", (b & CAMSTATUS_MODE_ALWAYS) ? ", always mode" : "",
           (b & CAMSTATUS_MODE_SCHEDULE) ? ", schedule mode" : "", (b & CAMSTATUS_ACTIVE) ? ", active" : "",
           (b & CAMSTATUS_DISK_BEHIND) ? ", disk behind: pictures dropped" : "", static_cast<double>(r.framerate[ch]),
           static_cast<double>(r.bitrate[ch]));
  }
}

// The disk line: where recording goes, or why it cannot.
void PrintDisk(const CamDiskReply& r) {
  static const char* const kRefused[] = {"", "the folder does not exist (no disk mounted)",
                                         "it lies on the system's own file system", "it is not writable",
                                         "the system's own file system cannot be read"};
  char volume[sizeof(r.volume) + 1] = {};
  memcpy(volume, r.volume, sizeof(r.volume));
  const bool stopped = r.diskFull != 0;
  if (r.state > 0 && r.state < static_cast<int>(sizeof(kRefused) / sizeof(kRefused[0]))) {
    printf("disk: volume %s refused: %s; nothing is recorded\n", volume, kRefused[r.state]);
  } else if (r.outcome == 0) {
    printf("disk: recording to %s\n", volume);
  } else if (r.outcome == 3) {
    printf("disk: space low on %s%s\n", volume, stopped ? "; recording stopped" : "; old days are recycled");
  } else if (r.outcome == 4) {
    printf("disk: space exhausted on %s%s\n", volume, stopped ? "; recording stopped" : "");
  } else if (r.outcome == 2) {
    printf("disk: no recording volume; nothing is recorded\n");
  } else {
    printf("disk: not checked yet\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  long type = CAMMSG_TYPE_ALL_CHANNELS;
  long waitMs = 5000;
  long key = QvIpcKey(IPC_KEY_DAEMON_OFFSET);
  const char* word = nullptr;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    bool hasValue = i + 1 < argc;
    if (arg == "-t" && hasValue) {
      if (!ParseLong(argv[++i], CAMMSG_TYPE_MIN, CAMMSG_TYPE_MAX, &type)) {
        fprintf(stderr, "vigilctl: the type must be 1-%ld\n", CAMMSG_TYPE_MAX);
        return 1;
      }
    } else if (arg == "-c" && hasValue) {
      if (!ParseLong(argv[++i], 1, 9, &type)) {
        fprintf(stderr, "vigilctl: the channel must be 1-9\n");
        return 1;
      }
    } else if (arg == "-a") {
      type = CAMMSG_TYPE_ALL_CHANNELS;
    } else if (arg == "-w" && hasValue) {
      if (!ParseLong(argv[++i], 0, 3600000, &waitMs)) return Usage(), 1;
    } else if (arg == "-k" && hasValue) {
      if (!ParseLong(argv[++i], 1, 0x7FFFFFFF, &key)) return Usage(), 1;
    } else if (word == nullptr && !arg.empty() && arg[0] != '-') {
      word = argv[i];
    } else {
      Usage();
      return 1;
    }
  }
  if (word == nullptr) {
    Usage();
    return 1;
  }
  if (strlen(word) >= CAMMSG_TEXT_SIZE) {
    fprintf(stderr, "vigilctl: a command word has at most %zu characters\n", CAMMSG_TEXT_SIZE - 1);
    return 1;
  }

  int id = -1;
  int err = QvSysVQueueGet(static_cast<int>(key), FALSE, 0, &id);
  if (err != 0) {
    fprintf(stderr, "vigilctl: no command queue with key %ld (%s)\n", key, strerror(err));
    return 2;
  }
  char text[CAMMSG_TEXT_SIZE] = {};
  memcpy(text, word, strlen(word));
  err = QvSysVQueueSend(id, type, text, sizeof(text), FALSE);
  if (err != 0) {
    fprintf(stderr, "vigilctl: send failed (%s)\n", strerror(err));
    return 2;
  }

  if (strcmp(word, "STATUS") == 0) {
    CamStatusReply reply;
    if (!WaitReply(id, &reply, sizeof(reply), waitMs)) return fprintf(stderr, "vigilctl: no reply\n"), 3;
    PrintStatus(reply, type);
    if (type == CAMMSG_TYPE_ALL_CHANNELS) {
      char disk[CAMMSG_TEXT_SIZE] = "DISKSTATUS";
      CamDiskReply diskReply;
      if (QvSysVQueueSend(id, type, disk, sizeof(disk), FALSE) == 0 &&
          WaitReply(id, &diskReply, sizeof(diskReply), waitMs)) {
        PrintDisk(diskReply);
      }
    }
  } else if (strcmp(word, "DISKSTATUS") == 0) {
    CamDiskReply reply;
    if (!WaitReply(id, &reply, sizeof(reply), waitMs)) return fprintf(stderr, "vigilctl: no reply\n"), 3;
    PrintDisk(reply);
  } else if (strcmp(word, "CPUMEM") == 0) {
    CamCpuMemReply reply;
    if (!WaitReply(id, &reply, sizeof(reply), waitMs)) return fprintf(stderr, "vigilctl: no reply\n"), 3;
    printf("cpu %.2f%%, memory %u kB, free %u kB\n", static_cast<double>(reply.cpu), reply.memTotal, reply.memFree);
  } else if (strcmp(word, "RECONN1") == 0) {
    char reply[CAMMSG_TEXT_SIZE];
    if (!WaitReply(id, reply, sizeof(reply), waitMs)) return fprintf(stderr, "vigilctl: no reply\n"), 3;
    printf("reconnection requested\n");
  }
  return 0;
}
