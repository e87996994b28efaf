// ACTiSearch finds ACTi cameras: it broadcasts "80503736" to UDP port 6005
// and reads replies on ports 6005 (at least 268 bytes) and 6006 (at least
// 176). Reply layout: model text at 36, MAC text at 92, HTTP port at 160
// (low byte first). Not created by the camera search of this build.
//
// One thread drives it; see IPCamSearchBase.
#pragma once

#include "IPCamSearch/IPCamSearchBase.h"
#include "IPCamSearch/SocketImp_linux.h"

class ACTiSearch : public IPCamSearchBase {
 public:
  ACTiSearch() = default;
  ~ACTiSearch() override;

  // TRUE when at least one of the two sockets was made.
  BOOL Initialize() override;
  void Uninitialize() override;
  BOOL Discover() override;
  BOOL GetResult(CameraInfo& info) override;

 private:
  BOOL Take(UDPSocketHelper* sock, int minLength, CameraInfo& info);

  UDPSocketHelper* m_sock6005 = nullptr;
  UDPSocketHelper* m_sock6006 = nullptr;
};
