// Small readers of the Sercomm cameras' texts and of the motion record in
// their MPEG-4 user data.
#include <cstring>
#include <string>

#include "IPCamNAS/Sercomm/SercommIPCamInfo.h"
#include "base/QvAssert.h"

namespace {

constexpr size_t kElementLimit = 123;
constexpr BYTE kEndTag = 0xBF;
constexpr BYTE kMotionTag = 1;
constexpr uint32_t kMotionLength = 13;

uint32_t BigEndian(const BYTE* p, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
  return v;
}

}  // namespace

BOOL SercommGetOptionsAsSessionString(const char* header, const char* opt, char* ret, int retSize) {
  if (header == nullptr || opt == nullptr || opt[0] == '\0' || ret == nullptr || retSize < 1) return FALSE;
  const char* p = strstr(header, opt);
  if (p == nullptr) return FALSE;
  p += strlen(opt);
  p += strspn(p, " \r\n");
  if (*p != ':') return FALSE;
  ++p;
  if (*p == ' ') ++p;
  const size_t n = strcspn(p, "\r\n");
  if (n >= static_cast<size_t>(retSize)) return FALSE;
  memcpy(ret, p, n);
  ret[n] = '\0';
  return TRUE;
}

BOOL SercommParseXMLElementAsString(const char* buf, int len, const char* element, char* result, int resultLen) {
  if (buf == nullptr || len <= 0 || element == nullptr || result == nullptr || resultLen < 1) return FALSE;
  const size_t elementLength = strlen(element);
  if (elementLength == 0 || elementLength > kElementLimit) return FALSE;
  const std::string text(buf, strnlen(buf, static_cast<size_t>(len)));
  const size_t at = text.find(element);
  if (at == std::string::npos) return FALSE;
  size_t p = at + elementLength + 1;  // past the '>' of the opening tag
  if (p >= text.size()) return FALSE;
  while (p < text.size() && (text[p] == ' ' || text[p] == '\r' || text[p] == '\n')) ++p;
  const size_t end = text.find_first_of("\r\n;<", p);
  const size_t n = (end == std::string::npos ? text.size() : end) - p;
  if (n >= static_cast<size_t>(resultLen)) return FALSE;
  memcpy(result, text.data() + p, n);
  result[n] = '\0';
  return TRUE;
}

void sercommAnalysisUserData(const BYTE* pUserData, int lenUserData, BOOL& fMotionDetected) {
  fMotionDetected = FALSE;
  if (pUserData == nullptr || lenUserData <= 5) {
    QV_ASSERT_FAILF("Sercomm user data of %d bytes", lenUserData);
    return;
  }
  const uint32_t length = static_cast<uint32_t>(lenUserData);
  if (BigEndian(pUserData, 4) != length || pUserData[length - 2] != kEndTag || pUserData[length - 1] != 0x00) {
    QV_ASSERT_FAILF("Sercomm user data frame");
    return;
  }
  uint32_t pos = 4;
  // Every read stays inside the block: an item that would pass its end
  // gives no verdict.
  while (pos < length - 1) {
    const BYTE tag = pUserData[pos];
    if (tag == kEndTag) return;
    const int fieldBytes = tag < 0xC0 ? 1 : tag < 0xE0 ? 2 : 4;
    if (pos + 1 + static_cast<uint32_t>(fieldBytes) > length) return;
    const uint32_t itemLength = BigEndian(pUserData + pos + 1, fieldBytes);
    const uint32_t content = pos + 1 + static_cast<uint32_t>(fieldBytes);
    if (itemLength > length - content) return;
    if (tag == kMotionTag && itemLength == kMotionLength) {
      const BYTE* m = pUserData + content;
      if (m[0] != 0 && m[0] != 1 && m[0] != 0x11) QV_ASSERT_FAILF("Sercomm motion enable 0x%02x", m[0]);
      BOOL motion = FALSE;
      for (int w = 0; w < 4; ++w) {
        if (m[9 + w] > 1) QV_ASSERT_FAILF("Sercomm motion window flag %u", m[9 + w]);
        if (m[9 + w] != 0 && m[1 + w] >= m[5 + w]) motion = TRUE;
      }
      fMotionDetected = motion;
      return;
    }
    if (itemLength == 0) {
      QV_ASSERT_FAILF("Sercomm user-data item 0x%02x without content", tag);
      return;
    }
    pos = content + itemLength;
  }
}
