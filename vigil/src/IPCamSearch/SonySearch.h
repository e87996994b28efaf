// SonySearch finds Sony cameras: it broadcasts "ENQ:allinfo" to UDP port
// 2380 and reads their text replies ("MODEL:", "IPADR:", "WEBPORT:" and
// "MAC:" values). Not created by the camera search of this build.
//
// One thread drives it; see IPCamSearchBase.
#pragma once

#include "IPCamSearch/IPCamSearchBase.h"
#include "IPCamSearch/SocketImp_linux.h"

class SonySearch : public IPCamSearchBase {
 public:
  static constexpr int kPort = 2380;

  SonySearch() = default;
  ~SonySearch() override;

  BOOL Initialize() override;
  void Uninitialize() override;
  BOOL Discover() override;
  BOOL GetResult(CameraInfo& info) override;

  // Fills info from a reply text; FALSE when a key is missing or the MAC
  // text holds anything but hexadecimal digits and '-'.
  BOOL GetSonyInfo(const char* reply, CameraInfo& info);

 private:
  UDPSocketHelper* m_search = nullptr;
};
