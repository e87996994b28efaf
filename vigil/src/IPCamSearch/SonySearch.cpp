#include "IPCamSearch/SonySearch.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "base/QvAssert.h"

namespace {

const unsigned char kSonyProbe[] = {0x02, 'E', 'N', 'Q', ':', 'a', 'l', 'l', 'i', 'n', 'f', 'o', 0xFF, 0x03};
constexpr int kSonyBufferSize = 4096;

bool EndsValue(unsigned char c) { return c == 0 || c == 0xFF || c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The value after the first occurrence of key. These differ from the
// foundation's option readers: the value ends at a blank, CR, LF or 0xFF.
BOOL SonyReplyString(const char* text, const char* key, QvString& value) {
  if (text == nullptr || key == nullptr) return FALSE;
  const char* at = strstr(text, key);
  if (at == nullptr) return FALSE;
  const char* start = at + strlen(key);
  const char* end = start;
  while (!EndsValue(static_cast<unsigned char>(*end))) ++end;
  value = QvString(std::string(start, static_cast<size_t>(end - start)));
  return TRUE;
}

BOOL SonyReplyInt(const char* text, const char* key, int& value) {
  QvString s;
  if (!SonyReplyString(text, key, s)) return FALSE;
  value = atoi(s.c_str());
  return TRUE;
}

BOOL GetMACAddr(const char* text, const char* key, QvString& mac) {
  QvString value;
  if (!SonyReplyString(text, key, value)) return FALSE;
  std::string digits;
  for (char c : value) {
    if (c == '-') continue;
    if (!isxdigit(static_cast<unsigned char>(c))) {
      QV_ASSERT_FAILF("MAC text %s", value.c_str());
      return FALSE;
    }
    digits += static_cast<char>(toupper(static_cast<unsigned char>(c)));
  }
  if (digits.size() != 12) QV_ASSERT_FAILF("MAC of %zu digits", digits.size());
  mac = QvString(digits);
  return TRUE;
}

}  // namespace

SonySearch::~SonySearch() { Uninitialize(); }

BOOL SonySearch::Initialize() {
  Uninitialize();
  m_search = UDPSocketHelper::CreateBroadcastUDPSock(kPort);
  return m_search != nullptr ? TRUE : FALSE;
}

void SonySearch::Uninitialize() {
  UDPSocketHelper::ReleaseUDPSocketHelper(m_search);
  m_search = nullptr;
}

BOOL SonySearch::Discover() {
  if (m_search == nullptr) return FALSE;
  return m_search->SendMsg(kSonyProbe, sizeof(kSonyProbe)) == static_cast<int>(sizeof(kSonyProbe)) ? TRUE : FALSE;
}

BOOL SonySearch::GetSonyInfo(const char* reply, CameraInfo& info) {
  info.vendor = "Sony";
  info.stype = kVendor;
  if (!SonyReplyString(reply, "MODEL:", info.model)) return FALSE;
  if (!SonyReplyString(reply, "IPADR:", info.ip)) return FALSE;
  if (!SonyReplyInt(reply, "WEBPORT:", info.http_port)) return FALSE;
  return GetMACAddr(reply, "MAC:", info.mac);
}

BOOL SonySearch::GetResult(CameraInfo& info) {
  if (m_search == nullptr) return FALSE;
  char reply[kSonyBufferSize];
  QvString sender;
  const int len = m_search->RecvMsg(reply, kSonyBufferSize - 1, &sender);
  if (len <= 0) return FALSE;
  if (!IsNewHost(sender.c_str())) return FALSE;
  reply[len] = '\0';
  if (!GetSonyInfo(reply, info)) return FALSE;
  AddHost(sender.c_str());
  return TRUE;
}
