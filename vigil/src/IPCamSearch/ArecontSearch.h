// ArecontSearch finds Arecont cameras: it broadcasts its 23-byte probe to
// UDP port 69 and reads replies that start with "Arecont_Vision-AV2000"
// (the MAC address at byte 22); the model number is then read from the
// camera's register 116 of page 3 over TFTP, one or two reads of up to 5 s.
// Not created by the camera search of this build.
//
// One thread drives it; see IPCamSearchBase.
#pragma once

#include "IPCamSearch/IPCamSearchBase.h"
#include "IPCamSearch/SocketImp_linux.h"

class ArecontSearch : public IPCamSearchBase {
 public:
  ArecontSearch() = default;
  ~ArecontSearch() override;

  // TRUE only when both sockets were made; one that was made stays.
  BOOL Initialize() override;
  void Uninitialize() override;
  BOOL Discover() override;
  BOOL GetResult(CameraInfo& info) override;

 private:
  UDPSocketHelper* m_tftp = nullptr;  // broadcast, port 69
  UDPSocketHelper* m_recv = nullptr;  // any local address, port 69
};

// vendor, model (from the camera's registers), mac, http_port and stype of
// a reply from address; always TRUE.
BOOL GetArecontParameter(const char* address, const unsigned char* reply, int length, CameraInfo& info);
