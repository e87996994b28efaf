// The playback server's reading of what a viewer sends: the request head as
// the connection reads it (line and header limits, a head cut short), the
// request line's words, every header value the handlers take (numbers,
// words, lines, range bounds and dates), then the bytes after the head as
// the login's scrambled password and as a client's backup text.
//
// Input: every byte the viewer sends.
#include <string>

#include "FuzzSupport.h"
#include "base/SocketHelper_linux.h"
#include "core/UserAccount.h"
#include "servers/QVPPResponder.h"
#include "servers/RequestReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 20000) return 0;
  vigilfuzz::CReplySocket viewer(std::string(reinterpret_cast<const char*>(data), size));
  CSocketHelper sock(false);
  if (!viewer.GiveTo(sock)) return 0;
  QvString line, header;
  std::string body;
  try {
    ReadTextRequest(sock, 0, line, header);
    char buffer[4096];
    for (;;) {
      int got = 0;
      sock.Recv(buffer, static_cast<int>(sizeof buffer), &got, true);
      if (got <= 0) break;
      body.append(buffer, static_cast<size_t>(got));
    }
  } catch (int) {
    // A closed peer, a limit reached: the responder ends the connection, but
    // whatever head arrived is still worth reading below.
  }
  sock.Close();

  SplitRequestLine(line);
  const char* h = header.c_str();
  int i = 0;
  for (const char* key : {"CSeq:", "Password-Length:", "Seek-Time:", "Drop-Mode:", "Drop-Audio:"}) {
    GetOptionAsInt(h, key, i);
  }
  DWORD d = 0;
  for (const char* key : {"User-Session-No:", "Camera-Index:", "Include-EventLog:", "Include-PosRecord:"}) {
    GetOptionAsDWORD(h, key, d);
  }
  unsigned long long cameras = 0;
  GetOptionAsDWORD64(h, "Selected-Cameras:", cameras);
  float version = 0;
  GetOptionAsFloat(h, "QVPP-Client-Version:", version);
  QvString text;
  GetOptionAsString(h, "Username:", text);
  for (const char* key : {"File-Fullpath:", "Key-Word:", "Pos-ID:", "Pos-Index:"}) {
    GetOptionAsStringLine(h, key, text);
  }
  if (GetOptionAsString(h, "Date:", text)) ParseQvppDateTime(text);
  CDateTime bound;
  ReadQvppBound(header, "Start-Date-Time:", bound);
  ReadQvppBound(header, "End-Date-Time:", bound);

  std::string password = body.substr(0, 255);
  if (!password.empty()) CUserAccount::Crypt(&password[0], static_cast<DWORD>(password.size()), nullptr, 0);
  QvString backup(body);
  FilterBackupLog(backup);
  return 0;
}
