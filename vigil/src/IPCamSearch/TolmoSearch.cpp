#include "IPCamSearch/TolmoSearch.h"

#include <cstdio>
#include <cstring>

#include "base/QvAssert.h"

namespace {

const unsigned char kTolmoProbe[TolmoSearch::kProbeSize] = {
    0xFD, 0xFD, 0x00, 0x00, 0xA1, 0x00,  // signature and command
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  // MAC place: every camera
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00};

constexpr int kTolmoMacOffset = 6;
constexpr int kFlagsOffset = 16;
constexpr int kTolmoModelOffset = 150;
constexpr int kTolmoPortOffset = 294;

}  // namespace

const char* convertMACAddr(const unsigned char* mac) {
  static thread_local char text[32];
  text[0] = '\0';
  if (mac == nullptr) return text;
  snprintf(text, sizeof(text), "%02X%02X%02X%02X%02X%02X", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
  return text;
}

TolmoSearch::~TolmoSearch() { Uninitialize(); }

BOOL TolmoSearch::Initialize() {
  Uninitialize();
  m_sock = UDPSocketHelper::CreateBroadcastUDPSock(kPort);
  if (m_sock == nullptr) {
    QV_ASSERT_FAIL();
    return FALSE;
  }
  return TRUE;
}

void TolmoSearch::Uninitialize() {
  if (m_sock == nullptr) return;
  UDPSocketHelper::ReleaseUDPSocketHelper(m_sock);
  m_sock = nullptr;
}

BOOL TolmoSearch::Discover() {
  if (m_sock == nullptr) return FALSE;
  return m_sock->SendMsg(kTolmoProbe, kProbeSize) == kProbeSize ? TRUE : FALSE;
}

BOOL TolmoSearch::GetResult(CameraInfo& info) {
  if (m_sock == nullptr) return FALSE;
  unsigned char reply[kMaxReply];
  QvString sender;
  // Our own probe comes back on the broadcast socket too; it is too short.
  int len = m_sock->RecvMsg(reply, kMaxReply, &sender);
  if (len < kMinReply) return FALSE;
  if (!IsNewHost(sender.c_str())) return FALSE;
  // Not a reply; the sender stays unrecorded so that a real reply still counts.
  if (reply[kFlagsOffset] != 0 || reply[kFlagsOffset + 1] != 0) return FALSE;
  AddHost(sender.c_str());
  const char* model = reinterpret_cast<const char*>(reply + kTolmoModelOffset);
  info.vendor = "Tolmo";
  info.model = QvString(std::string(model, strnlen(model, static_cast<size_t>(len - kTolmoModelOffset))));
  info.ip = sender;
  info.http_port = reply[kTolmoPortOffset] + 256 * reply[kTolmoPortOffset + 1];
  info.stype = kVendor;
  info.mac = convertMACAddr(reply + kTolmoMacOffset);
  return TRUE;
}
