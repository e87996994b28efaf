// Bounded texts and conversions of utils_text.h.
#include "base/utils_text.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/Base64Utils.h"

namespace {

// Bytes of the UTF-8 character starting at text[i], or 0 when the text ends
// (at len) before the character does. Malformed bytes count as one.
size_t Utf8CharLen(const char* text, size_t i, size_t len) {
  unsigned char lead = static_cast<unsigned char>(text[i]);
  size_t want = 1;
  if (lead >= 0xF0 && lead <= 0xF7) want = 4;
  else if (lead >= 0xE0) want = lead <= 0xEF ? 3 : 1;
  else if (lead >= 0xC0) want = 2;
  for (size_t k = 1; k < want; ++k) {
    if (i + k >= len) return 0;
    if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 1;
  }
  return want;
}

// Rewrites s in place within bufLen bytes, each byte c of the text replaced
// by replacement(c) when that is not null. Stops before the first piece (a
// replacement or a whole character) that would not fit.
template <typename Replace>
void RewriteInPlace(char* s, int bufLen, Replace replacement) {
  size_t len = strnlen(s, static_cast<size_t>(bufLen));
  size_t room = static_cast<size_t>(bufLen) - 1;
  std::string out;
  out.reserve(len);
  size_t i = 0;
  while (i < len) {
    const char* rep = replacement(s[i]);
    if (rep != nullptr) {
      size_t repLen = strlen(rep);
      if (out.size() + repLen > room) break;
      out.append(rep, repLen);
      ++i;
      continue;
    }
    size_t charLen = Utf8CharLen(s, i, len);
    if (charLen == 0 || out.size() + charLen > room) break;
    out.append(s + i, charLen);
    i += charLen;
  }
  memcpy(s, out.data(), out.size());
  s[out.size()] = '\0';
}

// One dotted part of an IPv4 text as %lu reads it; FALSE when no digits.
BOOL ReadPart(const char*& p, unsigned long* value) {
  char* end = nullptr;
  *value = strtoul(p, &end, 10);
  if (end == p) return FALSE;
  p = end;
  return TRUE;
}

}  // namespace

BOOL IsSafeString(const char* buf, int buf_size, int* str_len) {
  const void* zero = (buf != nullptr && buf_size > 0) ? memchr(buf, 0, static_cast<size_t>(buf_size)) : nullptr;
  if (zero == nullptr) {
    if (str_len != nullptr) *str_len = -1;
    return FALSE;
  }
  if (str_len != nullptr) *str_len = static_cast<int>(static_cast<const char*>(zero) - buf);
  return TRUE;
}

BOOL IsSafeStringLFLF(const char* buf, int buf_size, int* str_len) {
  if (buf != nullptr) {
    for (int i = 0; i < buf_size - 4; ++i) {
      if (memcmp(buf + i, "\r\n\r\n", 4) == 0) {
        if (str_len != nullptr) *str_len = i + 4;
        return TRUE;
      }
    }
  }
  if (str_len != nullptr) *str_len = -1;
  return FALSE;
}

char* escapeXML(char* s, int bufLen) {
  if (s == nullptr || bufLen <= 0) return s;
  RewriteInPlace(s, bufLen, [](char c) -> const char* {
    switch (c) {
      case '&': return "&amp;";
      case '<': return "&lt;";
      case '>': return "&gt;";
      case '\'': return "&apos;";
      case '"': return "&quot;";
      default: return nullptr;
    }
  });
  return s;
}

char* escapeJSON(char* s, char escChr, const char* repChr, int bufLen) {
  if (s == nullptr || repChr == nullptr || bufLen <= 0) return s;
  RewriteInPlace(s, bufLen, [&](char c) -> const char* { return c == escChr ? repChr : nullptr; });
  return s;
}

char* utf8Truncate(char* str, int len) {
  if (str == nullptr || len < 1) return str;
  if (strnlen(str, static_cast<size_t>(len)) < static_cast<size_t>(len)) return str;
  int cut = len - 1;
  while (cut > 0) {
    unsigned char c = static_cast<unsigned char>(str[cut]);
    if (c < 0x7F || c >= 0xC0) break;
    --cut;
  }
  // When every byte back to the start is 0x7F..0xBF nothing whole is left.
  str[cut] = '\0';
  return str;
}

void int2str(int i, char* s) { snprintf(s, 12, "%d", i); }

BOOL TransIPStrToDWORD(const char* s, DWORD& ipdword) {
  if (s == nullptr) return FALSE;
  unsigned long part[4];
  const char* p = s;
  for (int k = 0; k < 4; ++k) {
    if (k > 0) {
      if (*p != '.') return FALSE;
      ++p;
    }
    if (!ReadPart(p, &part[k]) || part[k] > 255) return FALSE;
  }
  ipdword = static_cast<DWORD>(part[0] << 24 | part[1] << 16 | part[2] << 8 | part[3]);
  return TRUE;
}

BOOL PortCheck(int port) {
  if (port < 1 || port > 65535) return FALSE;
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return FALSE;
  int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  BOOL ok = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 && listen(fd, 1) == 0;
  shutdown(fd, SHUT_RDWR);
  close(fd);
  return ok;
}

BOOL Build64Auth(const char* username, const char* password, char* auth, int auth_size) {
  int userLen = 0;
  int passLen = 0;
  if (!IsSafeString(username, 32, &userLen) || !IsSafeString(password, 32, &passLen)) return FALSE;
  int textLen = userLen + 1 + passLen;
  if (textLen > 63 || textLen == 1) return FALSE;
  if (auth == nullptr || auth_size <= 0) return FALSE;

  char text[64];
  snprintf(text, sizeof(text), "%s:%s", username, password);
  CBase64Utils base64;
  char* token = base64.Encode(text, textLen, false);
  explicit_bzero(text, sizeof(text));
  auth[0] = '\0';
  if (token == nullptr) return FALSE;
  size_t tokenLen = strlen(token);
  BOOL ok = tokenLen < static_cast<size_t>(auth_size);
  if (ok) memcpy(auth, token, tokenLen + 1);
  explicit_bzero(token, tokenLen);
  free(token);
  return ok;
}

int GetDeviceIDFromPin(int cam_id, int pin, BOOL bInput) { return 60000 + 32 * cam_id + (bInput ? 0 : 16) + pin; }

void GetCamPinFromDeviceID(int deviceID, int& cam_id, int& pin, BOOL& bInput) {
  int d = deviceID - 60000;
  cam_id = d / 32;
  int r = d % 32;
  bInput = r < 16 ? TRUE : FALSE;
  pin = r < 16 ? r : r - 16;
}

int GetDaylightSavingTime() { return 0; }
