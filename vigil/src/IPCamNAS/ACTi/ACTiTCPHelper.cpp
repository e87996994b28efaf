#include "IPCamNAS/ACTi/ACTiTCPHelper.h"

#include <cstring>

#include "IPCamNAS/CamKit/CamTiming.h"

namespace {

void PutU32(std::string* out, DWORD value) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace

bool ACTiCommandBlock(DWORD command, const void* data, DWORD length, std::string* block) {
  if (length > kACTiCommandDataMax || block == nullptr) return false;
  block->assign("ACTi");
  PutU32(block, command);
  PutU32(block, length);
  if (data != nullptr && length > 0) block->append(static_cast<const char*>(data), length);
  return true;
}

std::string ACTiControlLogin(const char* user, const char* password) {
  std::string block(kACTiLoginSize, '\0');
  if (user != nullptr) memcpy(&block[0], user, strnlen(user, 32));
  block[32] = 1;
  if (password != nullptr) memcpy(&block[64], password, strnlen(password, 64));
  return block;
}

DWORD ACTiU32(const void* bytes, int offset) {
  const BYTE* b = static_cast<const BYTE*>(bytes) + offset;
  return static_cast<DWORD>(b[0]) | static_cast<DWORD>(b[1]) << 8 | static_cast<DWORD>(b[2]) << 16 |
         static_cast<DWORD>(b[3]) << 24;
}

CACTiTCPHelper::CACTiTCPHelper() : CSocketHelper(false) { SetRecvTimeout(CamTiming().recvMs); }

CACTiTCPHelper::~CACTiTCPHelper() { Close(); }

BOOL CACTiTCPHelper::Connect(const char* address, DWORD port, DWORD timeoutSec) {
  Close();
  SetRecvTimeout(CamTiming().recvMs);
  try {
    Open(address, static_cast<int>(port), timeoutSec * 1000);
  } catch (int e) {
    m_lastError = e;
    Close();
    return FALSE;
  }
  return IsOk() ? TRUE : FALSE;
}

BOOL CACTiTCPHelper::SendData(const void* data, int length) {
  if (!IsOk()) return FALSE;
  try {
    _Send(static_cast<const char*>(data), length);
  } catch (int e) {
    m_lastError = e;
    return FALSE;
  }
  return TRUE;
}

int CACTiTCPHelper::RecvData(void* buffer, int length) {
  if (!IsOk()) return -1;
  try {
    Recv(static_cast<char*>(buffer), length);
  } catch (int e) {
    m_lastError = e;
    return -1;
  }
  return length;
}
