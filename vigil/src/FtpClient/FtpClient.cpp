#include "FtpClient/FtpClient.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <chrono>

#include "base/NetResolve_linux.h"
#include "base/TcpConn_linux.h"
#include "base/utils_text.h"

int ftplib_debug = 0;

namespace {

std::atomic<int> g_controlRoundMs{3000};
std::atomic<int> g_ioRoundMs{10000};
std::atomic<int> g_acceptWaitMs{30000};
std::atomic<int> g_stallLimitMs{120000};
std::atomic<int> g_idleRoundMinMs{100};
std::atomic<int> g_replyLimitMs{30000};

// What one reply may take, however its server trickles or repeats it.
constexpr int kReplyMaxBytes = 64 * 1024;
constexpr int kReplyMaxLines = 1000;

// Deadlines are real time even where a test moved the recorder's clock.
uint64_t NowMs() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

void SetResponse(netbuf* n, const char* text) {
  netbuf* c = (n != nullptr && n->dir != FTPLIB_CONTROL) ? n->ctrl : n;
  if (c == nullptr) return;
  snprintf(c->response, sizeof(c->response), "%s", text);
}

// The connection whose idle callback a wait of n asks: n itself, or the
// control connection of a data connection without one; null for none.
netbuf* IdleOwnerOf(netbuf* n) {
  if (n->idlecb != nullptr) return n;
  if (n->ctrl != nullptr && n->ctrl->idlecb != nullptr) return n->ctrl;
  return nullptr;
}

int IdleRoundMs(const netbuf* n) {
  const long ms = n->idletime.tv_sec * 1000 + n->idletime.tv_usec / 1000;
  const int floor = g_idleRoundMinMs.load();
  return ms < floor ? floor : static_cast<int>(ms);
}

// 1 when the socket has an exceptional condition; its text goes into the
// control connection's response.
int PollException(netbuf* n) {
  if (TcpConnException(n->handle) == 0) return 0;
  const char* text = strerror(errno);
  SetResponse(n, text);
  fprintf(stderr, "poll exception: %s\n", text);
  return 1;
}

// A wait of at most roundMs that ends by deadline.
int RoundUntil(int roundMs, uint64_t deadline) {
  const uint64_t now = NowMs();
  const uint64_t left = deadline > now ? deadline - now : 0;
  return left < static_cast<uint64_t>(roundMs) ? static_cast<int>(left) : roundMs;
}

// 1 when n is ready for its direction, 0 when not (see the header: bounded,
// and an idle callback that answers 0 ends it). A control connection waits
// for reading only: it is always writable, so asking for both returned at
// once and left the wait to the byte read's far longer limit. until (0:
// none) ends the wait sooner.
int socket_wait(netbuf* n, uint64_t until = 0) {
  if (PollException(n)) return 0;
  const BOOL rd = n->dir != FTPLIB_WRITE;
  const BOOL wr = n->dir == FTPLIB_WRITE;
  uint64_t deadline = NowMs() + static_cast<uint64_t>(g_stallLimitMs.load());
  if (until != 0 && until < deadline) deadline = until;
  if (n->idlecb != nullptr) {
    for (;;) {
      const TcpWaitResult r = TcpConnWait(n->handle, rd, wr, RoundUntil(IdleRoundMs(n), deadline));
      if (r == TCP_WAIT_READY) return 1;
      if (r == TCP_WAIT_ERROR) {
        SetResponse(n, strerror(errno));
        return 0;
      }
      if (n->idlecb(n, n->xfered, n->idlearg) == 0) return 0;
      if (NowMs() >= deadline) {
        SetResponse(n, "timed out waiting for the server");
        return 0;
      }
    }
  }
  for (int rounds = 0; rounds < 3 && NowMs() < deadline;) {
    const TcpWaitResult r = TcpConnWait(n->handle, rd, wr, RoundUntil(g_controlRoundMs.load(), deadline));
    if (r == TCP_WAIT_READY) return 1;
    if (r == TCP_WAIT_ERROR) return 0;
    if (r == TCP_WAIT_TIMEOUT) ++rounds;
  }
  return 0;
}

// Waits until n's socket can move bytes (read or write): rounds of
// ioRoundMs, or idle rounds asking the idle callback when n or its control
// connection has one; gives up after the stall limit. 1 ready, 0 not.
int WaitForBytes(netbuf* n, BOOL forRead) {
  if (PollException(n)) return 0;
  netbuf* owner = IdleOwnerOf(n);
  const int round = owner != nullptr ? IdleRoundMs(owner) : g_ioRoundMs.load();
  const uint64_t deadline = NowMs() + static_cast<uint64_t>(g_stallLimitMs.load());
  for (;;) {
    const TcpWaitResult r = TcpConnWait(n->handle, forRead, !forRead, round);
    if (r == TCP_WAIT_READY) return 1;
    if (r == TCP_WAIT_ERROR) return 0;
    if (owner != nullptr && owner->idlecb(n, n->xfered, owner->idlearg) == 0) {
      errno = ECANCELED;
      return 0;
    }
    if (NowMs() >= deadline) {
      errno = ETIMEDOUT;
      return 0;
    }
  }
}

// Writes all len bytes: len, or -1.
int net_write(netbuf* n, const char* buf, int len) {
  if (n->handle < 0 || buf == nullptr || len <= 0) return -1;
  int done = 0;
  while (done < len) {
    if (!WaitForBytes(n, FALSE)) return -1;
    const long w = TcpConnWrite(n->handle, buf + done, static_cast<size_t>(len - done));
    if (w < 0) {
      if (errno == EAGAIN || errno == EINTR) continue;
      return -1;
    }
    done += static_cast<int>(w);
  }
  return len;
}

// One read: the bytes, 0 at the end of the data, -1 on failure.
int net_read(netbuf* n, char* buf, int len) {
  if (n->handle < 0 || buf == nullptr || len <= 0) return -1;
  for (;;) {
    if (!WaitForBytes(n, TRUE)) return -1;
    const long r = TcpConnRead(n->handle, buf, static_cast<size_t>(len));
    if (r < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    return static_cast<int>(r);
  }
}

// How the text readline handed out ended.
enum class LineEnd { kFeed, kFull, kWaitEnded, kDataEnded };

// A line of at most max - 1 characters into buf, CR LF handed out as LF;
// the count, or -1. until as socket_wait's; *how (when given) says why the
// text ended.
int readline(char* buf, int max, netbuf* ctl, uint64_t until = 0, LineEnd* how = nullptr) {
  LineEnd ended = LineEnd::kDataEnded;
  if (how == nullptr) how = &ended;
  *how = LineEnd::kDataEnded;
  if (ctl->dir != FTPLIB_CONTROL && ctl->dir != FTPLIB_READ) return -1;
  if (max == 0) return 0;
  int retval = 0;
  bool eof = false;
  char* bp = buf;
  for (;;) {
    if (ctl->cavail > 0) {
      int x = (max - 1 >= ctl->cavail) ? ctl->cavail : max - 1;
      char* end = static_cast<char*>(memchr(ctl->cget, '\n', static_cast<size_t>(x)));
      if (end != nullptr) x = static_cast<int>(end - ctl->cget) + 1;
      memcpy(bp, ctl->cget, static_cast<size_t>(x));
      retval += x;
      bp += x;
      *bp = '\0';
      max -= x;
      ctl->cget += x;
      ctl->cavail -= x;
      if (end != nullptr) {
        bp -= 2;
        if (bp >= buf && strcmp(bp, "\r\n") == 0) {
          *bp++ = '\n';
          *bp = '\0';
          --retval;
        }
        *how = LineEnd::kFeed;
        break;
      }
    }
    if (max == 1) {
      *how = LineEnd::kFull;
      break;
    }
    if (ctl->cput == ctl->cget) {
      ctl->cput = ctl->cget = ctl->buf;
      ctl->cavail = 0;
      ctl->cleft = FTPLIB_BUFSIZ;
    }
    if (eof) {
      if (retval == 0) retval = -1;
      break;
    }
    if (!socket_wait(ctl, until)) {
      *how = LineEnd::kWaitEnded;
      return retval;
    }
    const int x = net_read(ctl, ctl->cput, ctl->cleft);
    if (x == -1) {
      perror("read");
      retval = -1;
      break;
    }
    if (x == 0) eof = true;
    ctl->cleft -= x;
    ctl->cavail += x;
    ctl->cput += x;
  }
  return retval;
}

// A piece of a reply line that a wait or the data ended before its line
// feed: 0 (no reply) or -1 (closed). Its rest may still come, so the piece
// is never a line of its own.
int CutLine(LineEnd how) { return how == LineEnd::kWaitEnded ? 0 : -1; }

// One reply line into the response: the count (> 0), or 0 / -1 as readline;
// 0 too once the reply's bytes (*left) are spent.
int ReadReplyLine(netbuf* nControl, uint64_t until, int* left) {
  LineEnd how;
  const int got = readline(nControl->response, FTPLIB_RESPONSE_SIZE, nControl, until, &how);
  if (got <= 0) return got;
  *left -= got;
  if (how == LineEnd::kFeed) return *left < 0 ? 0 : got;
  if (how != LineEnd::kFull) return CutLine(how);
  // A line longer than the buffer (a server echoing a long path): keep its
  // start, drop the rest, so that the next reply is read in step.
  char rest[FTPLIB_RESPONSE_SIZE];
  int r;
  do {
    r = readline(rest, sizeof(rest), nControl, until, &how);
    if (r > 0) *left -= r;
  } while (r > 0 && *left >= 0 && how == LineEnd::kFull);
  if (r <= 0 || *left < 0) return r < 0 ? r : 0;
  if (how != LineEnd::kFeed) return CutLine(how);
  nControl->response[got - 1] = '\n';
  return got;
}

// A reply that did not come whole: the connection is out of step with its
// server, so nothing more is read from it, and no fragment of it stays to
// be taken for a reply.
int ReplyFailed(netbuf* nControl, int got, const char* text) {
  if (got < 0) perror("Control socket read failed");
  SetResponse(nControl, text);
  TcpConnShutdown(nControl->handle);
  return 0;
}

// Reads a (multi-line) reply within one deadline and size; 1 when its class
// is c.
int readresp(char c, netbuf* nControl) {
  const uint64_t until = NowMs() + static_cast<uint64_t>(g_replyLimitMs.load());
  int left = kReplyMaxBytes;
  int got = ReadReplyLine(nControl, until, &left);
  if (got <= 0) {
    return ReplyFailed(nControl, got,
                       got < 0    ? "connection closed\n"
                       : left < 0 ? "reply too long\n"
                                  : "no reply from the server\n");
  }
  if (ftplib_debug > 1) fprintf(stderr, "%s", nControl->response);
  if (nControl->response[3] == '-') {
    char match[5];
    memcpy(match, nControl->response, 3);
    match[3] = ' ';
    match[4] = '\0';
    int lines = 1;
    do {
      if (++lines > kReplyMaxLines) return ReplyFailed(nControl, 0, "reply too long\n");
      got = ReadReplyLine(nControl, until, &left);
      if (got <= 0) {
        return ReplyFailed(nControl, got,
                           got < 0    ? "connection closed\n"
                           : left < 0 ? "reply too long\n"
                                      : "no reply from the server\n");
      }
      if (ftplib_debug > 1) fprintf(stderr, "%s", nControl->response);
    } while (strncmp(nControl->response, match, 4) != 0);
  }
  return nControl->response[0] == c;
}

int FtpSendCmd(const char* cmd, char expresp, netbuf* nControl) {
  if (nControl == nullptr || nControl->dir != FTPLIB_CONTROL) return 0;
  char buf[FTPLIB_COMMAND_MAX];
  if (strlen(cmd) + 3 > sizeof(buf)) return 0;
  snprintf(buf, sizeof(buf), "%s\r\n", cmd);
  if (ftplib_debug > 2) {
    // The password never reaches a log.
    if (strncmp(cmd, "PASS ", 5) == 0) fprintf(stderr, "PASS ****\n");
    else fprintf(stderr, "%s\n", cmd);
  }
  if (net_write(nControl, buf, static_cast<int>(strlen(buf))) <= 0) {
    perror("write");
    SetResponse(nControl, "could not send the command\n");
    return 0;
  }
  return readresp(expresp, nControl);
}

// "VERB path" when it fits the command limit; 0 (nothing sent) otherwise.
int SendPathCmd(const char* verb, const char* path, char expresp, netbuf* nControl) {
  if (path == nullptr) return 0;
  const size_t v = strlen(verb), p = strlen(path);
  if (v + 1 + p + 3 > FTPLIB_COMMAND_MAX) return 0;
  // Put together by hand: the length is checked above, which the release
  // build's format check cannot see.
  char buf[FTPLIB_COMMAND_MAX];
  memcpy(buf, verb, v);
  buf[v] = ' ';
  memcpy(buf + v + 1, path, p + 1);
  return FtpSendCmd(buf, expresp, nControl);
}

netbuf* NewNetBuf(int handle, int dir, bool withBuffer) {
  netbuf* n = static_cast<netbuf*>(calloc(1, sizeof(netbuf)));
  if (n == nullptr) {
    perror("calloc");
    return nullptr;
  }
  if (withBuffer) {
    n->buf = static_cast<char*>(malloc(FTPLIB_BUFSIZ));
    if (n->buf == nullptr) {
      perror("calloc");
      free(n);
      return nullptr;
    }
  }
  n->handle = handle;
  n->dir = dir;
  n->cput = n->cget = n->buf;
  n->cleft = withBuffer ? FTPLIB_BUFSIZ : 0;
  n->cmode = FTPLIB_PASSIVE;
  return n;
}

// Waits up to limitMs for a non-blocking connect; true when it succeeded.
bool ConnectFinished(int s, int limitMs) {
  const uint64_t deadline = NowMs() + static_cast<uint64_t>(limitMs);
  for (;;) {
    const uint64_t now = NowMs();
    const TcpWaitResult r = TcpConnWait(s, FALSE, TRUE, now >= deadline ? 0 : static_cast<int>(deadline - now));
    if (r == TCP_WAIT_READY) return TcpConnException(s) == 0;
    if (r == TCP_WAIT_INTERRUPTED) continue;
    if (r == TCP_WAIT_TIMEOUT) errno = ETIMEDOUT;
    return false;
  }
}

void FreeNetBuf(netbuf* n) {
  free(n->buf);
  free(n);
}

// Opens the data connection of a transfer; 1 or -1.
int FtpOpenPort(netbuf* nControl, netbuf** nData, int mode, int dir) {
  if (nControl->dir != FTPLIB_CONTROL) return -1;
  if (dir != FTPLIB_READ && dir != FTPLIB_WRITE) {
    snprintf(nControl->response, sizeof(nControl->response), "Invalid direction %d\n", dir);
    return -1;
  }
  if (mode != FTPLIB_ASCII && mode != FTPLIB_IMAGE) {
    snprintf(nControl->response, sizeof(nControl->response), "Invalid mode %c\n", mode);
    return -1;
  }
  uint32_t addr = 0;
  int port = 0;
  if (nControl->cmode == FTPLIB_PASSIVE) {
    if (!FtpSendCmd("PASV", '2', nControl)) return -1;
    const char* cp = strchr(nControl->response, '(');
    if (cp == nullptr) return -1;
    unsigned v[6];
    if (sscanf(cp + 1, "%u,%u,%u,%u,%u,%u", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) != 6) return -1;
    for (unsigned x : v) {
      if (x > 255) return -1;
    }
    // The reply's address is not trusted: a server (or whoever speaks for
    // it) could send the data connection anywhere. It goes to the server.
    if (!TcpConnPeerAddr(nControl->handle, &addr, nullptr)) {
      perror("getpeername");
      return -1;
    }
    port = static_cast<int>(v[4] * 256 + v[5]);
  } else if (!TcpConnLocalAddr(nControl->handle, &addr, nullptr)) {
    perror("getsockname");
    return -1;
  }

  int sData = -1;
  if (nControl->cmode == FTPLIB_PASSIVE) {
    // Non-blocking like the control socket, so a server that never
    // accepts holds the transfer no longer than a bounded wait.
    sData = TcpConnSocket(TRUE);
    if (sData < 0) {
      perror("socket");
      return -1;
    }
    if (!TcpConnNoLinger(sData)) {
      perror("setsockopt");
      TcpConnClose(sData);
      return -1;
    }
    const int c = TcpConnConnect(sData, addr, port);
    if (c < 0 || (c == 1 && !ConnectFinished(sData, g_stallLimitMs.load()))) {
      perror("connect");
      TcpConnClose(sData);
      return -1;
    }
  } else {
    sData = TcpConnListen(addr, 1);
    if (sData < 0) {
      perror("listen");
      return -1;
    }
    int lport = 0;
    if (!TcpConnLocalAddr(sData, &addr, &lport)) {
      perror("getsockname");
      TcpConnClose(sData);
      return -1;
    }
    const unsigned char* b = reinterpret_cast<const unsigned char*>(&addr);
    char cmd[64];
    snprintf(cmd, sizeof(cmd), "PORT %d,%d,%d,%d,%d,%d", b[0], b[1], b[2], b[3], (lport >> 8) & 255, lport & 255);
    if (!FtpSendCmd(cmd, '2', nControl)) {
      TcpConnClose(sData);
      return -1;
    }
  }
  netbuf* ctrl = NewNetBuf(sData, dir, mode == FTPLIB_ASCII);
  if (ctrl == nullptr) {
    TcpConnClose(sData);
    return -1;
  }
  ctrl->idletime = nControl->idletime;
  ctrl->idlearg = nControl->idlearg;
  ctrl->cbbytes = nControl->cbbytes;
  if (ctrl->idletime.tv_sec != 0 || ctrl->idletime.tv_usec != 0 || ctrl->cbbytes != 0) ctrl->idlecb = nControl->idlecb;
  *nData = ctrl;
  return 1;
}

// Port mode: takes the server's data connection; 1 or 0.
int FtpAcceptConnection(netbuf* nData, netbuf* nControl) {
  const uint64_t deadline = NowMs() + static_cast<uint64_t>(g_acceptWaitMs.load());
  for (;;) {
    const uint64_t now = NowMs();
    const int left = now >= deadline ? 0 : static_cast<int>(deadline - now);
    const TcpWaitResult d = TcpConnWait(nData->handle, TRUE, FALSE, left < 50 ? left : 50);
    if (d == TCP_WAIT_READY) {
      const int s = TcpConnAccept(nData->handle);
      if (s < 0) {
        snprintf(nControl->response, sizeof(nControl->response), "%s", strerror(errno));
        return 0;
      }
      TcpConnClose(nData->handle);
      nData->handle = s;
      return 1;
    }
    if (d == TCP_WAIT_ERROR) {
      snprintf(nControl->response, sizeof(nControl->response), "%s", strerror(errno));
      TcpConnClose(nData->handle);
      nData->handle = -1;
      return 0;
    }
    if (TcpConnWait(nControl->handle, TRUE, FALSE, 0) == TCP_WAIT_READY) {
      TcpConnClose(nData->handle);
      nData->handle = -1;
      readresp('2', nControl);
      return 0;
    }
    if (left == 0) {
      snprintf(nControl->response, sizeof(nControl->response), "timed out waiting for connection");
      TcpConnClose(nData->handle);
      nData->handle = -1;
      return 0;
    }
  }
}

// ASCII upload: LF becomes CR LF; the caller's length, or -1.
int writeline(const char* buf, int len, netbuf* nData) {
  char* nbp = nData->buf;
  int nb = 0;
  char lc = 0;
  // Sends the first n bytes: 1 sent, 0 the wait gave up, -1 a short write.
  auto flush = [&](int n, int tag) {
    if (!socket_wait(nData)) return 0;
    const int w = net_write(nData, nbp, n);
    if (w != n) {
      printf("net_write(%d) returned %d, errno = %d\n", tag, w, errno);
      return -1;
    }
    nb = 0;
    return 1;
  };
  for (int x = 0; x < len; ++x) {
    if (buf[x] == '\n' && lc != '\r') {
      if (nb == FTPLIB_BUFSIZ) {
        const int r = flush(FTPLIB_BUFSIZ, 1);
        if (r <= 0) return r == 0 ? x : -1;
      }
      nbp[nb++] = '\r';
    }
    if (nb == FTPLIB_BUFSIZ) {
      const int r = flush(FTPLIB_BUFSIZ, 2);
      if (r <= 0) return r == 0 ? x : -1;
    }
    nbp[nb++] = lc = buf[x];
  }
  if (nb > 0 && flush(nb, 3) < 0) return -1;
  return len;
}

void CountBytes(netbuf* nData, int n, int* cbResult) {
  nData->xfered += n;
  if (nData->idlecb != nullptr && nData->cbbytes != 0) {
    nData->xfered1 += n;
    if (nData->xfered1 > nData->cbbytes) {
      *cbResult = nData->idlecb(nData, nData->xfered, nData->idlearg);
      nData->xfered1 = 0;
    }
  }
}

// Opens the local file and the transfer of a get or a list.
int FtpXfer(const char* localfile, const char* path, netbuf* nControl, int typ, int mode) {
  FILE* local = nullptr;
  if (localfile != nullptr) {
    local = fopen(localfile, typ == FTPLIB_FILE_WRITE ? "rb" : "wb");
    if (local == nullptr) {
      snprintf(nControl->response, sizeof(nControl->response), "%s", strerror(errno));
      return 0;
    }
  } else {
    local = typ == FTPLIB_FILE_WRITE ? stdin : stdout;
  }
  netbuf* nData = nullptr;
  if (!FtpAccess(path, typ, mode, nControl, &nData)) {
    if (localfile != nullptr) fclose(local);
    return 0;
  }
  char* dbuf = static_cast<char*>(malloc(FTPLIB_BUFSIZ));
  int rv = dbuf != nullptr ? 1 : 0;
  if (dbuf != nullptr && typ == FTPLIB_FILE_WRITE) {
    size_t l;
    while ((l = fread(dbuf, 1, FTPLIB_BUFSIZ, local)) > 0) {
      const int c = FtpWrite(dbuf, static_cast<int>(l), nData);
      if (c < static_cast<int>(l)) {
        printf("short write: passed %zu, wrote %d\n", l, c);
        rv = 0;
        break;
      }
    }
  } else if (dbuf != nullptr) {
    int l;
    while ((l = FtpRead(dbuf, FTPLIB_BUFSIZ, nData)) > 0) {
      if (fwrite(dbuf, 1, static_cast<size_t>(l), local) == 0) {
        perror("localfile write");
        rv = 0;
        break;
      }
    }
  }
  free(dbuf);
  if (localfile != nullptr) fclose(local);
  else fflush(local);
  FtpClose(nData);
  return rv;
}

// The upload: chunks with the progress callback and a short pause between.
int FtpXfer2(const char* localfile, const char* path, netbuf* nControl, int typ, int mode) {
  if (typ != FTPLIB_FILE_WRITE) {
    snprintf(nControl->response, sizeof(nControl->response), "FtpXfer2 just for put");
    return 0;
  }
  FILE* local = stdin;
  long fsize = 0;
  if (localfile != nullptr) {
    local = fopen(localfile, mode == FTPLIB_IMAGE ? "rb" : "r");
    if (local == nullptr) {
      snprintf(nControl->response, sizeof(nControl->response), "%s", strerror(errno));
      return 0;
    }
    if (fseek(local, 0, SEEK_END) == 0) fsize = ftell(local);
    rewind(local);
  }
  netbuf* nData = nullptr;
  if (!FtpAccess(path, typ, mode, nControl, &nData)) {
    if (localfile != nullptr) fclose(local);
    return 0;
  }
  char* dbuf = static_cast<char*>(malloc(FTPLIB_BUFSIZ));
  int rv = dbuf != nullptr ? 1 : 0;
  if (dbuf != nullptr) {
    size_t l;
    while ((l = fread(dbuf, 1, FTPLIB_BUFSIZ, local)) > 0) {
      const int c = FtpWrite(dbuf, static_cast<int>(l), nData);
      if (c < static_cast<int>(l)) {
        printf("short write: passed %zu, wrote %d\n", l, c);
        rv = 0;
        break;
      }
      if (nControl->putcb != nullptr && nControl->putcb(nData->xfered, fsize, nControl->putarg) != 0) {
        rv = 0;
        break;
      }
      SleepMs(5);
    }
  }
  free(dbuf);
  if (localfile != nullptr) fclose(local);
  // A refused or missing final reply means the server did not keep the file:
  // never report it uploaded.
  if (!FtpClose(nData)) rv = 0;
  return rv;
}

}  // namespace

FtpTimings FtpGetTimings() {
  return FtpTimings{g_controlRoundMs.load(), g_ioRoundMs.load(),      g_acceptWaitMs.load(),
                    g_stallLimitMs.load(),   g_idleRoundMinMs.load(), g_replyLimitMs.load()};
}

void FtpSetTimings(const FtpTimings& t) {
  if (t.controlRoundMs > 0) g_controlRoundMs = t.controlRoundMs;
  if (t.ioRoundMs > 0) g_ioRoundMs = t.ioRoundMs;
  if (t.acceptWaitMs > 0) g_acceptWaitMs = t.acceptWaitMs;
  if (t.stallLimitMs > 0) g_stallLimitMs = t.stallLimitMs;
  if (t.idleRoundMinMs > 0) g_idleRoundMinMs = t.idleRoundMinMs;
  if (t.replyLimitMs > 0) g_replyLimitMs = t.replyLimitMs;
}

void FtpInit() {}

const char* FtpLastResponse(netbuf* nControl) {
  if (nControl != nullptr && nControl->dir == FTPLIB_CONTROL) return nControl->response;
  return nullptr;
}

int FtpConnect(const char* host, int port, netbuf** nControl) {
  if (host == nullptr || nControl == nullptr) return 0;
  if (port < 1 || port > 65535) port = 21;
  uint32_t addr = 0;
  if (!NetResolveIPv4(host, &addr)) {
    errno = ENOENT;
    perror("gethostbyname");
    return 0;
  }
  const int s = TcpConnSocket(TRUE);
  if (s < 0) {
    perror(errno == EINVAL ? "setsockopt" : "socket");
    return 0;
  }
  const int c = TcpConnConnect(s, addr, port);
  if (c < 0) {
    perror("connect");
    TcpConnClose(s);
    return 0;
  }
  netbuf* ctrl = NewNetBuf(s, FTPLIB_CONTROL, true);
  if (ctrl == nullptr) {
    TcpConnClose(s);
    return 0;
  }
  if (c == 1 && !ConnectFinished(s, 3 * g_controlRoundMs.load())) {
    TcpConnClose(s);
    FreeNetBuf(ctrl);
    return 0;
  }
  if (!readresp('2', ctrl)) {
    TcpConnClose(s);
    FreeNetBuf(ctrl);
    return 0;
  }
  *nControl = ctrl;
  return 1;
}

int FtpOptions(int opt, long val, netbuf* nControl) {
  if (nControl == nullptr) return 0;
  switch (opt) {
    case FTPLIB_CONNMODE:
      if (val != FTPLIB_PASSIVE && val != FTPLIB_PORT) return 0;
      nControl->cmode = static_cast<int>(val);
      return 1;
    case FTPLIB_CALLBACK: nControl->idlecb = reinterpret_cast<FtpCallback>(val); return 1;
    case FTPLIB_IDLETIME:
      nControl->idletime.tv_sec = val / 1000;
      nControl->idletime.tv_usec = (val % 1000) * 1000;
      return 1;
    case FTPLIB_CALLBACKARG: nControl->idlearg = reinterpret_cast<void*>(val); return 1;
    case FTPLIB_CALLBACKBYTES: nControl->cbbytes = static_cast<int>(val); return 1;
    default: return 0;
  }
}

int FtpLogin(const char* user, const char* pass, netbuf* nControl) {
  if (user == nullptr || pass == nullptr || nControl == nullptr) return 0;
  // Each command with its argument fits 64 bytes.
  if (strlen(user) + 7 > 64 || strlen(pass) + 7 > 64) return 0;
  char tempbuf[64];
  snprintf(tempbuf, sizeof(tempbuf), "USER %s", user);
  if (!FtpSendCmd(tempbuf, '3', nControl)) return nControl->response[0] == '2';
  snprintf(tempbuf, sizeof(tempbuf), "PASS %s", pass);
  const int ok = FtpSendCmd(tempbuf, '2', nControl);
  memset(tempbuf, 0, sizeof(tempbuf));
  return ok;
}

int FtpAccess(const char* path, int typ, int mode, netbuf* nControl, netbuf** nData) {
  if (nControl == nullptr || nData == nullptr) return 0;
  if ((typ == FTPLIB_FILE_READ || typ == FTPLIB_FILE_WRITE) && path == nullptr) {
    snprintf(nControl->response, sizeof(nControl->response), "Missing path argument for file transfer\n");
    return 0;
  }
  char buf[FTPLIB_COMMAND_MAX];
  snprintf(buf, sizeof(buf), "TYPE %c", mode);
  if (!FtpSendCmd(buf, '2', nControl)) return 0;
  int dir;
  switch (typ) {
    case FTPLIB_DIR:
      strcpy(buf, "NLST");
      dir = FTPLIB_READ;
      break;
    case FTPLIB_DIR_VERBOSE:
      strcpy(buf, "LIST");
      dir = FTPLIB_READ;
      break;
    case FTPLIB_FILE_READ:
      strcpy(buf, "RETR");
      dir = FTPLIB_READ;
      break;
    case FTPLIB_FILE_WRITE:
      strcpy(buf, "STOR");
      dir = FTPLIB_WRITE;
      break;
    default: snprintf(nControl->response, sizeof(nControl->response), "Invalid open type %d\n", typ); return 0;
  }
  if (path != nullptr) {
    const size_t i = strlen(buf);
    if (i + 1 + strlen(path) >= 256) return 0;
    snprintf(buf + i, sizeof(buf) - i, " %s", path);
  }
  if (FtpOpenPort(nControl, nData, mode, dir) == -1) return 0;
  if (!FtpSendCmd(buf, '1', nControl)) {
    FtpClose(*nData);
    *nData = nullptr;
    return 0;
  }
  (*nData)->ctrl = nControl;
  nControl->data = *nData;
  if (nControl->cmode == FTPLIB_PORT && !FtpAcceptConnection(*nData, nControl)) {
    FtpClose(*nData);
    *nData = nullptr;
    nControl->data = nullptr;
    return 0;
  }
  return 1;
}

int FtpRead(void* buf, int max, netbuf* nData) {
  if (nData == nullptr || nData->dir != FTPLIB_READ) return 0;
  int i;
  if (nData->buf != nullptr) {
    i = readline(static_cast<char*>(buf), max, nData);
  } else {
    if (!socket_wait(nData)) return 0;
    i = net_read(nData, static_cast<char*>(buf), max);
  }
  if (i == -1) return 0;
  int cb = 1;
  CountBytes(nData, i, &cb);
  return cb == 0 ? 0 : i;
}

int FtpWrite(const void* buf, int len, netbuf* nData) {
  if (nData == nullptr || nData->dir != FTPLIB_WRITE) return 0;
  int i;
  if (nData->buf != nullptr) {
    i = writeline(static_cast<const char*>(buf), len, nData);
  } else {
    socket_wait(nData);
    i = net_write(nData, static_cast<const char*>(buf), len);
  }
  if (i == -1) return 0;
  int cb = 1;
  CountBytes(nData, i, &cb);
  return i;
}

int FtpClose(netbuf* nData) {
  if (nData == nullptr) return 0;
  if (nData->dir == FTPLIB_WRITE || nData->dir == FTPLIB_READ) {
    free(nData->buf);
    TcpConnShutdownClose(nData->handle);
    netbuf* ctrl = nData->ctrl;
    free(nData);
    if (ctrl == nullptr) return 1;
    ctrl->data = nullptr;
    return readresp('2', ctrl);
  }
  if (nData->data != nullptr) {
    netbuf* d = nData->data;
    d->ctrl = nullptr;
    FtpClose(d);
  }
  TcpConnClose(nData->handle);
  FreeNetBuf(nData);
  return 0;
}

int FtpSite(const char* cmd, netbuf* nControl) { return SendPathCmd("SITE", cmd, '2', nControl); }

int FtpSysType(char* buf, int max, netbuf* nControl) {
  if (buf == nullptr || max <= 0 || !FtpSendCmd("SYST", '2', nControl)) return 0;
  const char* s = &nControl->response[4];
  int l = max;
  char* b = buf;
  while (--l > 0 && *s != '\0' && *s != ' ' && *s != '\r' && *s != '\n') *b++ = *s++;
  *b = '\0';
  return 1;
}

int FtpMkdir(const char* path, netbuf* nControl) { return SendPathCmd("MKD", path, '2', nControl); }
int FtpChdir(const char* path, netbuf* nControl) { return SendPathCmd("CWD", path, '2', nControl); }
int FtpCDUp(netbuf* nControl) { return FtpSendCmd("CDUP", '2', nControl); }
int FtpRmdir(const char* path, netbuf* nControl) { return SendPathCmd("RMD", path, '2', nControl); }

int FtpPwd(char* path, int max, netbuf* nControl) {
  if (path == nullptr || max <= 0 || !FtpSendCmd("PWD", '2', nControl)) return 0;
  const char* s = strchr(nControl->response, '"');
  if (s == nullptr) return 0;
  ++s;
  int l = max;
  char* b = path;
  while (--l > 0 && *s != '\0' && *s != '"') *b++ = *s++;
  *b = '\0';
  return 1;
}

int FtpNlst(const char* outputfile, const char* path, netbuf* nControl) {
  return nControl ? FtpXfer(outputfile, path, nControl, FTPLIB_DIR, FTPLIB_ASCII) : 0;
}

int FtpDir(const char* outputfile, const char* path, netbuf* nControl) {
  return nControl ? FtpXfer(outputfile, path, nControl, FTPLIB_DIR_VERBOSE, FTPLIB_ASCII) : 0;
}

int FtpSize(const char* path, int* size, char mode, netbuf* nControl) {
  if (path == nullptr || size == nullptr || strlen(path) + 7 > FTPLIB_COMMAND_MAX) return 0;
  char cmd[FTPLIB_COMMAND_MAX];
  snprintf(cmd, sizeof(cmd), "TYPE %c", mode);
  if (!FtpSendCmd(cmd, '2', nControl)) return 0;
  if (!SendPathCmd("SIZE", path, '2', nControl)) return 0;
  int resp = 0, sz = 0;
  if (sscanf(nControl->response, "%d %d", &resp, &sz) != 2) return 0;
  *size = sz;
  return 1;
}

int FtpModDate(const char* path, char* dt, int max, netbuf* nControl) {
  if (dt == nullptr || max <= 0 || !SendPathCmd("MDTM", path, '2', nControl)) return 0;
  snprintf(dt, static_cast<size_t>(max), "%s", &nControl->response[4]);
  return 1;
}

int FtpGet(const char* outputfile, const char* path, char mode, netbuf* nControl) {
  return nControl ? FtpXfer(outputfile, path, nControl, FTPLIB_FILE_READ, mode) : 0;
}

int FtpPut(const char* inputfile, const char* path, char mode, netbuf* nControl) {
  return nControl ? FtpXfer2(inputfile, path, nControl, FTPLIB_FILE_WRITE, mode) : 0;
}

int FtpRename(const char* src, const char* dst, netbuf* nControl) {
  if (src == nullptr || dst == nullptr || strlen(src) + 7 > FTPLIB_COMMAND_MAX || strlen(dst) + 7 > FTPLIB_COMMAND_MAX)
    return 0;
  if (!SendPathCmd("RNFR", src, '3', nControl)) return 0;
  return SendPathCmd("RNTO", dst, '2', nControl);
}

int FtpDelete(const char* fnm, netbuf* nControl) { return SendPathCmd("DELE", fnm, '2', nControl); }

void FtpQuit(netbuf* nControl) {
  if (nControl == nullptr || nControl->dir != FTPLIB_CONTROL) return;
  FtpSendCmd("QUIT", '2', nControl);
  FtpClose(nControl);
}
