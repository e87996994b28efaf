// The recorder's FTP client: plain functions over one connection record,
// NetBuf, speaking RFC 959 on a control connection and opening one passive
// (or port-mode) data connection per transfer. The archive worker makes
// folders and uploads record files with it; the archive-server test of the
// web commands connects, logs in, changes folder, makes one, uploads and
// deletes with it.
//
// Results: 1 (non-zero) success, 0 failure unless a comment says otherwise.
// Low-level failures are printed with the system error text (perror); the
// last reply line (with its line feed) or an error text stays in the
// control connection's response for FtpLastResponse.
//
// Every wait is bounded: a socket wait runs in rounds (FtpTimings) and
// gives up when nothing moved for FtpTimings::stallLimitMs, so a server
// that stops reading or never answers cannot hold the caller for ever.
// A reply is read within one deadline (replyLimitMs) and 64 KiB / 1000
// lines, whatever its server trickles; one that does not come whole leaves
// an error text (never a stale or partial reply) and a connection that
// fails every later command. A passive data connection goes to the
// control connection's peer, whatever address the PASV reply names.
// Waits on a connection with an idle callback (a data connection: that of
// its control connection) ask it between rounds; its answer 0 ends the
// wait, which is how a stop request reaches a blocked call.
//
// Threads: a connection and its data connection belong to one thread at a
// time; the client takes no locks. Callbacks run on the calling thread.
// ftplib_debug and the timings are process-wide; set them before use.
#pragma once

#include <cstddef>

struct NetBuf;
typedef NetBuf netbuf;

// Non-zero: go on; 0: abort the wait or the read.
typedef int (*FtpCallback)(netbuf* nControl, int xfered, void* arg);
// Non-zero: cancel the upload.
typedef int (*FtpPutCallback)(long sent, long fsize, void* arg);

struct FtpIdleTime {
  long tv_sec;
  long tv_usec;
};

constexpr int FTPLIB_BUFSIZ = 1048576;  // line buffers and transfer chunks
constexpr int FTPLIB_RESPONSE_SIZE = 256;
constexpr int FTPLIB_COMMAND_MAX = 256;  // command, CR, LF and NUL

// Connection directions (dir).
constexpr int FTPLIB_CONTROL = 0;
constexpr int FTPLIB_READ = 1;
constexpr int FTPLIB_WRITE = 2;

// Transfer types of FtpAccess.
constexpr int FTPLIB_DIR = 1;
constexpr int FTPLIB_DIR_VERBOSE = 2;
constexpr int FTPLIB_FILE_READ = 3;
constexpr int FTPLIB_FILE_WRITE = 4;

// Transfer modes.
constexpr char FTPLIB_ASCII = 'A';
constexpr char FTPLIB_IMAGE = 'I';

// Connection modes (cmode) and FtpOptions options.
constexpr int FTPLIB_PASSIVE = 1;
constexpr int FTPLIB_PORT = 2;
constexpr int FTPLIB_CONNMODE = 1;
constexpr int FTPLIB_CALLBACK = 2;
constexpr int FTPLIB_IDLETIME = 3;
constexpr int FTPLIB_CALLBACKARG = 4;
constexpr int FTPLIB_CALLBACKBYTES = 5;

// One control or data connection.
struct NetBuf {
  char* cput;            // end of the data in buf
  char* cget;            // next character not handed out
  int handle;            // the socket
  int cavail;            // characters in buf not handed out
  int cleft;             // free room in buf
  char* buf;             // FTPLIB_BUFSIZ line buffer; none on an image data connection
  int dir;               // FTPLIB_CONTROL, FTPLIB_READ or FTPLIB_WRITE
  netbuf* ctrl;          // of a data connection: its control connection
  netbuf* data;          // of a control connection: its open data connection
  int cmode;             // FTPLIB_PASSIVE (default) or FTPLIB_PORT
  FtpIdleTime idletime;  // one idle-wait round; 0 by default
  FtpCallback idlecb;
  void* idlearg;
  int xfered;   // bytes moved on this data connection
  int cbbytes;  // call idlecb after more than this many bytes; 0: not during transfers
  int xfered1;  // bytes since the last such call
  char response[FTPLIB_RESPONSE_SIZE];
  FtpPutCallback putcb;
  void* putarg;
};

// Process-wide debug level: above 1 reply lines are echoed to standard
// error, above 2 command lines too (with the PASS argument masked).
extern int ftplib_debug;

// The waits' lengths, process-wide. Defaults in brackets.
struct FtpTimings {
  int controlRoundMs;  // a readiness round without idle callback [3000], three of them
  int ioRoundMs;       // a round of the byte reads and writes [10000]
  int acceptWaitMs;    // port mode: the server's data connection [30000]
  int stallLimitMs;    // a wait in which nothing moved ends after this [120000]
  int idleRoundMinMs;  // shortest idle-callback round, so an idle time of 0 never spins [100]
  int replyLimitMs;    // a whole reply, all its lines [30000]
};
FtpTimings FtpGetTimings();
// Values below 1 keep the current one.
void FtpSetTimings(const FtpTimings& timings);

void FtpInit();
const char* FtpLastResponse(netbuf* nControl);
int FtpConnect(const char* host, int port, netbuf** nControl);
int FtpOptions(int opt, long val, netbuf* nControl);
int FtpLogin(const char* user, const char* pass, netbuf* nControl);
int FtpAccess(const char* path, int typ, int mode, netbuf* nControl, netbuf** nData);
int FtpRead(void* buf, int max, netbuf* nData);
int FtpWrite(const void* buf, int len, netbuf* nData);
int FtpClose(netbuf* nData);
int FtpSite(const char* cmd, netbuf* nControl);
int FtpSysType(char* buf, int max, netbuf* nControl);
int FtpMkdir(const char* path, netbuf* nControl);
int FtpChdir(const char* path, netbuf* nControl);
int FtpCDUp(netbuf* nControl);
int FtpRmdir(const char* path, netbuf* nControl);
int FtpPwd(char* path, int max, netbuf* nControl);
int FtpNlst(const char* output, const char* path, netbuf* nControl);
int FtpDir(const char* output, const char* path, netbuf* nControl);
int FtpSize(const char* path, int* size, char mode, netbuf* nControl);
int FtpModDate(const char* path, char* dt, int max, netbuf* nControl);
int FtpGet(const char* output, const char* path, char mode, netbuf* nControl);
// Uploads the local file input (standard input when null) as path, in
// chunks of FTPLIB_BUFSIZ with the progress callback between them; 1 when
// every chunk was written and nothing cancelled.
int FtpPut(const char* input, const char* path, char mode, netbuf* nControl);
int FtpRename(const char* src, const char* dst, netbuf* nControl);
int FtpDelete(const char* fnm, netbuf* nControl);
// Sends QUIT (the reply is read, not judged) and frees the connection.
void FtpQuit(netbuf* nControl);
