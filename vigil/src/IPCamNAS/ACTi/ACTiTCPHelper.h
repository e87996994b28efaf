// CACTiTCPHelper: the TCP socket of the ACTi binary protocols (TCP 2.0
// streaming and control, the motion session, the PTZ connection): connect
// with a bound, send all, receive exact counts; failures are results, not
// exceptions. Also the blocks those protocols share: the command block
// ("ACTi", command, length, data) and the control login.
//
// Wire layout (little-endian):
//   command block: "ACTi" | u32 command | u32 length n | n data bytes, built
//   in a 4096-byte block, so n is at most 4084;
//   control login (128 bytes): user 0-31 | u32 1 at 32 | zero 36-63 |
//   password 64-127; its answer's u32 at 0 is 0 when accepted.
//
// Not thread-safe: one thread uses a helper at a time; Shutdown may come
// from another thread to end a wait.
#pragma once

#include <string>

#include "base/SocketHelper_linux.h"
#include "base/Types.h"

constexpr int kACTiBlockSize = 4096;
constexpr int kACTiCommandHeader = 12;
constexpr DWORD kACTiCommandDataMax = kACTiBlockSize - kACTiCommandHeader;  // 4084
constexpr int kACTiLoginSize = 128;

// The command block; false (nothing built) for data over 4084 bytes.
bool ACTiCommandBlock(DWORD command, const void* data, DWORD length, std::string* block);
// The 128-byte control login of user and password (cut to their fields).
std::string ACTiControlLogin(const char* user, const char* password);
// The u32 at offset of bytes (little-endian).
DWORD ACTiU32(const void* bytes, int offset);

class CACTiTCPHelper : public CSocketHelper {
 public:
  CACTiTCPHelper();
  ~CACTiTCPHelper() override;

  // Closes an open socket first; timeoutSec bounds the connect.
  BOOL Connect(const char* address, DWORD port, DWORD timeoutSec);
  BOOL SendData(const void* data, int length);
  // Exactly length bytes (each wait up to the receive time-out): length, or
  // -1 when no socket is open or the read failed.
  int RecvData(void* buffer, int length);
  void Disconnect() { Close(); }
  BOOL IsConnected() const { return IsOk() ? TRUE : FALSE; }
  int GetLastError() const { return m_lastError; }

 private:
  int m_lastError = 0;
};
