#include "IPCamSearch/ArecontSearch.h"

#include <cstdio>
#include <cstring>

#include "core/IPCamFamilyLookup.h"

namespace {

const char kSignature[] = "Arecont_Vision-AV2000";
constexpr int kSignatureLength = 21;
constexpr int kPort = 69;
constexpr int kArecontBufferSize = 4096;
constexpr int kMinReply = 32;
constexpr int kArecontMacOffset = 22;

// A register of the camera, read by its family; 0 when the family is not
// there to read it.
unsigned CameraRegister(const char* address, DWORD reg) {
  const IPCamFamilyExtras* family = IPCamFindFamily(LITE_MANUFACTORER_ARECONT);
  if (family == nullptr || family->readRegister == nullptr) return 0;
  return family->readRegister(address, kPort, 3, reg);
}

}  // namespace

BOOL GetArecontParameter(const char* address, const unsigned char* reply, int, CameraInfo& info) {
  info.vendor = "Arecont";
  unsigned model = CameraRegister(address, 116);
  if (model == 8360 || model == 8365) {
    // A panoramic camera whose sensor board tells the real model.
    const unsigned board = CameraRegister(address, 98);
    if (board == 8180 || board == 8185) model = board;
  }
  char text[32];
  snprintf(text, sizeof(text), "AV%u", model);
  info.model = text;
  snprintf(text, sizeof(text), "%02X%02X%02X%02X%02X%02X", reply[kArecontMacOffset], reply[kArecontMacOffset + 1],
           reply[kArecontMacOffset + 2], reply[kArecontMacOffset + 3], reply[kArecontMacOffset + 4],
           reply[kArecontMacOffset + 5]);
  info.mac = text;
  info.http_port = 80;
  info.stype = kVendor;
  return TRUE;
}

ArecontSearch::~ArecontSearch() { Uninitialize(); }

BOOL ArecontSearch::Initialize() {
  Uninitialize();
  m_tftp = UDPSocketHelper::CreateBroadcastUDPSock(kPort);
  m_recv = UDPSocketHelper::CreateUDPSockServer(kPort);
  return m_tftp != nullptr && m_recv != nullptr ? TRUE : FALSE;
}

void ArecontSearch::Uninitialize() {
  UDPSocketHelper::ReleaseUDPSocketHelper(m_tftp);
  UDPSocketHelper::ReleaseUDPSocketHelper(m_recv);
  m_tftp = m_recv = nullptr;
}

BOOL ArecontSearch::Discover() {
  if (m_tftp == nullptr) return FALSE;
  unsigned char probe[kSignatureLength + 2];
  memcpy(probe, kSignature, kSignatureLength);
  probe[kSignatureLength] = 0x01;
  probe[kSignatureLength + 1] = 0x00;
  return m_tftp->SendMsg(probe, sizeof(probe)) == static_cast<int>(sizeof(probe)) ? TRUE : FALSE;
}

BOOL ArecontSearch::GetResult(CameraInfo& info) {
  if (m_recv == nullptr && m_tftp == nullptr) return FALSE;
  for (UDPSocketHelper* sock : {m_recv, m_tftp}) {
    if (sock == nullptr) continue;
    unsigned char reply[kArecontBufferSize];
    QvString sender;
    const int len = sock->RecvMsg(reply, kArecontBufferSize, &sender);
    if (len < kMinReply || memcmp(reply, kSignature, kSignatureLength) != 0 || !IsNewHost(sender.c_str())) continue;
    AddHost(sender.c_str());
    GetArecontParameter(sender.c_str(), reply, len, info);
    info.ip = sender;
    return TRUE;
  }
  return FALSE;
}
