#include "IPCamNAS/Vivotek/VivoHttpHelper.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "IPCamNAS/CamKit/CamKeyValue.h"
#include "IPCamNAS/CamKit/CamRequest.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/Base64Utils.h"
#include "base/HttpText.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"

namespace {

// Vivotek answers: name='value' lines (getparam.cgi) or tags and values
// (configfile.cgi).
const CamKvSyntax kText = {"\r\n=", '\'', "\r\n;'"};
const CamKvSyntax kTextTrim = {" \r\n=", '\'', "\r\n;'"};
const CamKvSyntax kNumber = {" \r\n=", '\'', " \r\n;'"};

}  // namespace

CVivoHttpHelper::CVivoHttpHelper() { SetRecvTimeout(CamTiming().recvMs); }

CVivoHttpHelper::~CVivoHttpHelper() = default;

BOOL CVivoHttpHelper::HttpOperation(const char* sUrlCommand, char* pReadBuff, int ReadBuff_Size, BOOL fPOST,
                                    int timeout) {
  if ((pReadBuff == nullptr) != (ReadBuff_Size <= 0)) QV_ASSERT_FAIL();
  const char* command = sUrlCommand != nullptr ? sUrlCommand : "";
  const QvString& host = GetAddress();
  if (!HttpTextIsClean(command, strlen(command)) || !HttpTextIsClean(host.c_str(), host.length())) return FALSE;

  QvString auth;
  if (!GetBase64Auth().empty()) auth.Format("Authorization: Basic %s\r\n", GetBase64Auth().c_str());
  QvString request;
  if (!fPOST) {
    request.Format("GET %s HTTP/1.0\r\nHost: %s\r\n%s\r\n", command, host.c_str(), auth.c_str());
  } else {
    size_t len = strlen(command);
    if (len < 1 || len > 511) QV_ASSERT_FAILF("command of %zu characters", len);
    const char* q = strchr(command, '?');
    QvString path(q != nullptr ? std::string(command, static_cast<size_t>(q - command)).c_str() : command);
    const char* body = q != nullptr ? q + 1 : "";
    request.Format(
        "POST %s HTTP/1.0\r\nUser-Agent: asynchttp\r\nHost: %s\r\nContent-Length: %d\r\n"
        "Cache-Control: no-cache\r\n%s\r\n",
        path.c_str(), host.c_str(), static_cast<int>(strlen(body)), auth.c_str());
    request += body;
    request += "\r\n";
  }

  CamExchangeSpec spec;
  spec.host = host.c_str();
  spec.port = GetPort();
  spec.connectMs = timeout;
  spec.headLimit = 2048;
  if (pReadBuff != nullptr && ReadBuff_Size > 0) {
    spec.body = pReadBuff;
    spec.bodySize = ReadBuff_Size;
  }
  CamExchangeResult r = CamHttpExchange(*this, spec, request);
  return r.error == CAM_EX_OK && r.status == 200 ? TRUE : FALSE;
}

BOOL vivoGetOptionAsString(const char* header, const char* opt, char* ret, int ret_size, BOOL fTrimSpace) {
  return CamKvString(header, opt, ret, ret_size, fTrimSpace ? kTextTrim : kText);
}

BOOL vivoGetOptionAsDWORD(const char* header, const char* opt, unsigned long& ret) {
  return CamKvUnsigned(header, opt, ret, kNumber);
}

BOOL vivoGetOptionAsInt(const char* header, const char* opt, int& ret) {
  return CamKvSigned(header, opt, ret, kNumber);
}

BOOL ConvertHTTPString(const char* src, char* dst, int dst_str_len, BOOL encode) {
  if (dst == nullptr || dst_str_len < 1) return FALSE;
  int out = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(src != nullptr ? src : ""); *p != 0; ++p) {
    bool plain = encode != TRUE ||
                 (*p < 0x80 && ((*p >= '0' && *p <= '9') || (*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z')));
    int unit = plain ? 1 : 3;
    if (out + unit > dst_str_len - 1) break;
    if (plain) {
      dst[out] = static_cast<char>(*p);
    } else {
      snprintf(dst + out, 4, "%%%02X", *p);
    }
    out += unit;
  }
  dst[out] = '\0';
  return TRUE;
}

BOOL vivoBuild64Auth(const char* user, const char* password, char* auth, int auth_size) {
  int userLen = 0, passLen = 0;
  if (!IsSafeString(user, 32, &userLen) || !IsSafeString(password, 32, &passLen)) return FALSE;
  if (userLen + passLen > 63 || userLen + 1 + passLen > 63) return FALSE;
  char joined[64];
  snprintf(joined, sizeof(joined), "%s:%s", user, password);
  CBase64Utils base64;
  char* encoded = base64.Encode(joined, static_cast<int>(strlen(joined)), false);
  if (encoded == nullptr) return FALSE;
  BOOL ok = FALSE;
  if (auth != nullptr && auth_size > 0) {
    if (static_cast<int>(strlen(encoded)) < auth_size) {
      memcpy(auth, encoded, strlen(encoded) + 1);
      ok = TRUE;
    } else {
      auth[0] = '\0';
    }
  }
  free(encoded);
  return ok;
}
