#include "IPCamSearch/ACTiSearch.h"

#include <cctype>
#include <cstring>
#include <string>

#include "base/QvAssert.h"

namespace {

const char kProbe[] = "80503736";  // sent with its terminating zero
constexpr int kBufferSize = 512;
constexpr int kSkipped = 12;
constexpr int kModelOffset = 36;
constexpr int kMacOffset = 92;
constexpr int kPortOffset = 160;

// The first 12 hexadecimal digits of a MAC text, upper-cased; "" for null
// or a text with anything but digits, '-' and ':'. The text lies in a buffer
// of the calling thread that the next call overwrites.
const char* convertMACAddr(const char* text) {
  static thread_local char mac[32];
  mac[0] = '\0';
  if (text == nullptr) return mac;
  std::string digits;
  for (const char* p = text; *p; ++p) {
    if (*p == '-' || *p == ':') continue;
    if (!isxdigit(static_cast<unsigned char>(*p))) return mac;
    if (digits.size() < 12) digits += static_cast<char>(toupper(static_cast<unsigned char>(*p)));
  }
  snprintf(mac, sizeof(mac), "%s", digits.c_str());
  return mac;
}

// A text of the copied part from offset up to its first zero or the end.
std::string TextAt(const unsigned char* copy, int copyLen, int offset) {
  const char* start = reinterpret_cast<const char*>(copy + offset - kSkipped);
  return std::string(start, strnlen(start, static_cast<size_t>(copyLen - (offset - kSkipped))));
}

}  // namespace

ACTiSearch::~ACTiSearch() { Uninitialize(); }

BOOL ACTiSearch::Initialize() {
  Uninitialize();
  m_sock6005 = UDPSocketHelper::CreateBroadcastUDPSock(6005);
  m_sock6006 = UDPSocketHelper::CreateBroadcastUDPSock(6006);
  if (m_sock6005 == nullptr && m_sock6006 == nullptr) {
    QV_ASSERT_FAIL();
    return FALSE;
  }
  return TRUE;
}

void ACTiSearch::Uninitialize() {
  UDPSocketHelper::ReleaseUDPSocketHelper(m_sock6005);
  UDPSocketHelper::ReleaseUDPSocketHelper(m_sock6006);
  m_sock6005 = m_sock6006 = nullptr;
}

BOOL ACTiSearch::Discover() {
  if (m_sock6005 == nullptr) return FALSE;
  return m_sock6005->SendMsg(kProbe, sizeof(kProbe)) == static_cast<int>(sizeof(kProbe)) ? TRUE : FALSE;
}

BOOL ACTiSearch::Take(UDPSocketHelper* sock, int minLength, CameraInfo& info) {
  if (sock == nullptr) return FALSE;
  unsigned char reply[kBufferSize];
  QvString sender;
  const int len = sock->RecvMsg(reply, kBufferSize, &sender);
  if (len < minLength || !IsNewHost(sender.c_str())) return FALSE;
  AddHost(sender.c_str());
  // Only the part up to the shorter reply's length is read.
  unsigned char copy[kBufferSize];
  const int copyLen = minLength - kSkipped;
  memcpy(copy, reply + kSkipped, static_cast<size_t>(copyLen));
  info.vendor = "ACTi";
  info.model = QvString(TextAt(copy, copyLen, kModelOffset));
  info.ip = sender;
  info.http_port = copy[kPortOffset - kSkipped] + 256 * copy[kPortOffset - kSkipped + 1];
  info.stype = kVendor;
  info.mac = convertMACAddr(TextAt(copy, copyLen, kMacOffset).c_str());
  return TRUE;
}

BOOL ACTiSearch::GetResult(CameraInfo& info) {
  if (m_sock6005 == nullptr && m_sock6006 == nullptr) return FALSE;
  if (Take(m_sock6005, 268, info)) return TRUE;
  return Take(m_sock6006, 176, info);
}
