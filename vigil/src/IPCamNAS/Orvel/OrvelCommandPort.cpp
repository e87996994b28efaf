#include "IPCamNAS/Orvel/OrvelCommandPort.h"

#include <cstring>
#include <string>

#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/SocketHelper_linux.h"

namespace {
// The block's numbers travel little-endian.
void PutLe32(uint32_t v, uint32_t* field) {
  BYTE b[4] = {static_cast<BYTE>(v), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v >> 16), static_cast<BYTE>(v >> 24)};
  memcpy(field, b, 4);
}
}  // namespace

OrvelCommandResult OrvelCommandExchange(const char* host, long port, uint32_t code, const char* value,
                                        ORVEL_COMMAND_BLOCK* block) {
  memset(block, 0, sizeof(*block));
  PutLe32(KESTRAN_IPV_STATUS_FAIL, &block->request.Command1);
  if (host == nullptr || host[0] == '\0' || port <= 0 || port > 65535) return ORVEL_COMMAND_NO_CONNECT;
  CSocketHelper sock(false);
  sock.Open(host, static_cast<int>(port), CamTiming().connectMs, true, nullptr);
  if (!sock.IsOk()) return ORVEL_COMMAND_NO_CONNECT;
  sock.SetRecvTimeout(CamTiming().recvMs);
  sock.SetSendTimeout(CamTiming().recvMs);
  strcpy(block->request.Name1, "Cellvision");
  PutLe32(code, &block->request.Command1);
  if (value != nullptr) strncpy(block->request.Value1, value, sizeof(block->request.Value1) - 1);
  OrvelCommandResult result = ORVEL_COMMAND_OK;
  try {
    sock.Send(block->raw, static_cast<int>(sizeof(block->raw)));
    int got = 0;
    try {
      sock.Recv(block->raw, static_cast<int>(sizeof(block->raw)), &got, false);
    } catch (int) {
      result = ORVEL_COMMAND_FAILED;
    }
  } catch (int) {
    result = ORVEL_COMMAND_FAILED;
  }
  sock.Close();
  return result;
}

OrvelCommandResult OrvelReadResolution(const char* host, long port, QvString* name) {
  ORVEL_COMMAND_BLOCK block;
  const OrvelCommandResult r = OrvelCommandExchange(host, port, KESTRAN_IPV_GET_RESOLUTION, "", &block);
  name->clear();
  if (r != ORVEL_COMMAND_OK) return r;
  const char* data = reinterpret_cast<const char*>(block.reply.Reserved2);
  *name = QvString(std::string(data, strnlen(data, sizeof(block.reply.Reserved2))));
  return r;
}

OrvelCommandResult OrvelWriteResolution(const char* host, long port, const char* name) {
  ORVEL_COMMAND_BLOCK block;
  return OrvelCommandExchange(host, port, KESTRAN_IPV_RESOLUTION, name, &block);
}
