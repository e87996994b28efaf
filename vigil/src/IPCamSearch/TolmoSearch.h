// TolmoSearch finds the appliance brand's own cameras: it broadcasts a
// 22-byte probe to UDP port 62976 and reads their broadcast replies.
//
// Reply layout as read (offsets in bytes; at least 334 bytes, at most 668
// taken): 6..11 the MAC address; 16..17 both zero; 150 the model name up to
// its first zero; 294..295 the HTTP port, low byte first.
//
// One thread (the device finder's) drives it; see IPCamSearchBase.
#pragma once

#include "IPCamSearch/IPCamSearchBase.h"
#include "IPCamSearch/SocketImp_linux.h"

class TolmoSearch : public IPCamSearchBase {
 public:
  static constexpr int kPort = 62976;
  static constexpr int kProbeSize = 22;
  static constexpr int kMinReply = 334;
  static constexpr int kMaxReply = 668;

  TolmoSearch() = default;
  ~TolmoSearch() override;

  BOOL Initialize() override;
  void Uninitialize() override;
  BOOL Discover() override;
  BOOL GetResult(CameraInfo& info) override;

 private:
  UDPSocketHelper* m_sock = nullptr;
};

// Six bytes as 12 upper-case hexadecimal digits; "" for null. The text lies
// in a buffer of the calling thread that the next call overwrites.
const char* convertMACAddr(const unsigned char* mac);
