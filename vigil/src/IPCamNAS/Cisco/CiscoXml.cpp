/*
 * Carries the camera's login, logout and XML posts over HTTP, and picks values out of the answers
 * by text search, without an XML parser. A login yields a session id from the answer's header;
 * later requests carry that id until the logout clears it. The block parser turns repeated
 * elements into one comma list, which the list functions then split into numbers or short strings.
 * The functions share no changing state, so the session id lives with the caller.
 */
#include "IPCamNAS/Cisco/CiscoXml.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "IPCamNAS/CamKit/CamOptionRule.h"
#include "IPCamNAS/CamKit/CamRequest.h"
#include "IPCamNAS/CamKit/CamText.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/QvAssert.h"
#include "base/SocketHelper_linux.h"

namespace {

// The rules differ mainly in their separator: CiscoGetOptionsAsDWORD reads "key: value" header
// lines with kHeader, and the other two rules serve "key=value" text.
const CamOptionRule kHeader{false, " \r\n", ':', " ", "\r\n;"};
const CamOptionRule kNumber{false, " \r\n", '=', " ", " \r\n;"};
const CamOptionRule kLine{false, " \r\n", '=', "", "\r\n"};
constexpr int kPostReplyLimit = 5000;

// The closing zero counts as an end, which is what stops the scan in ValueAt at the end of the
// text.
bool IsValueEnd(char c) { return c == '\0' || c == '\r' || c == '\n' || c == ';' || c == '<'; }

// The value that starts at p: blanks and line ends skipped, up to a line
// end, ';', '<' or end.
std::string ValueAt(const char* p) {
  while (*p == ' ' || *p == '\r' || *p == '\n') ++p;
  const char* end = p;
  while (!IsValueEnd(*end)) ++end;
  return std::string(p, end);
}

// Calls take with an index and a piece for each non-empty piece, up to kCiscoListMax; further
// pieces are dropped and not counted. "1920,704," gives two pieces, as the trailing comma adds
// none. Empty pieces take no index, so "5,,7" gives 5 at 0 and 7 at 1.
template <typename Fn>
int SplitList(const char* list, Fn take) {
  int count = 0;
  std::string piece;
  for (const char* p = list;; ++p) {
    // The end of the text is handled like a comma, so a last piece without one is still delivered
    // before the loop ends.
    if (*p == ',' || *p == '\0') {
      if (!piece.empty() && count < kCiscoListMax) take(count++, piece);
      piece.clear();
      if (*p == '\0') break;
    } else {
      piece += *p;
    }
  }
  return count;
}

}  // namespace

// TRUE means that the HTTP exchange worked, not that a session was opened. Callers must look at
// found: without an id in the answer it is false and *sessionID keeps its old value.
BOOL CiscoLogin(const CamHttpTarget& cam, const char* user, const char* password, DWORD* sessionID, bool* found) {
  *found = false;
  QvString request;
  // The name and password are percent-encoded because a character such as '&' or a blank would
  // otherwise break the query or the request line.
  request.Format("GET /System.xml?version=1.0&action=login&userName=%s&password=%s HTTP/1.0\r\n",
                 CamPercentEncode(user, "-._~").c_str(), CamPercentEncode(password, "-._~").c_str());
  if (cam.base64Auth != nullptr && cam.base64Auth[0] != '\0') {
    request += QvString().Format("Authorization: Basic %s\r\n", cam.base64Auth);
  }
  request += "\r\n";
  CSocketHelper sock;
  CamExchangeSpec spec;
  spec.host = cam.host;
  spec.port = static_cast<DWORD>(cam.port);
  spec.connectMs = static_cast<int>(CamTiming().connectMs);
  spec.recvMs = CamTiming().recvMs;
  const CamExchangeResult result = CamHttpExchange(sock, spec, request);
  if (result.error != CAM_EX_OK) return FALSE;
  DWORD id = 0;
  if (CiscoGetOptionsAsDWORD(result.head.c_str(), "sessionID", id)) {
    *sessionID = id;
    *found = true;
  }
  return TRUE;
}

void CiscoLogout(const char* host, long port, DWORD& sessionID) {
  // Zero means that no session is held, so there is nothing to send.
  if (sessionID == 0) return;
  const CamHttpTarget cam{host, port, ""};
  QvString path;
  path.Format("/System.xml?version=1.0&sessionID=%u&action=logout", sessionID);
  // The caller's id is cleared only when the request succeeds. After a failure it is kept, which
  // lets the driver use the session again.
  if (CamHttpSend(cam, path.c_str(), CamTiming().recvMs)) {
    sessionID = 0;
  } else {
    QV_ASSERT_FAILF("Cisco logout failed");
  }
}

// Posts one document and returns TRUE only if the answer contains "Success". The session id and
// the query travel as header lines, not in the URL.
BOOL CiscoSendParaXML(const char* host, long port, DWORD sessionID, const QvString& path, const QvString& query,
                      const QvString& content) {
  QvString head;
  // Content-Length counts the bytes of content alone, so the content must be final before this
  // header is built.
  head.Format(
      "POST %s HTTP/1.1\r\nContent-Type: application/xml  charset=\"UTF-8\"\r\nContent-Length:  %d\r\nversion: "
      "1.0\r\nsessionID: %u\r\nQueryString: %s\r\n\r\n",
      path.c_str(), static_cast<int>(content.length()), sessionID, query.c_str());
  CSocketHelper sock;
  try {
    sock.Open(host, static_cast<int>(port), CamTiming().connectMs);
    if (!sock.IsOk()) return FALSE;
    CCamExchangeDeadline deadline(sock, CamTiming().recvMs);
    head += content;
    sock.SendStr(head);
    QvString reply;
    // The closing tag marks the end of the answer, so the read need not depend on the camera
    // closing the connection.
    sock.ReadUntil(reply, "</ResponseStatus>", kPostReplyLimit);
    sock.Close();
    return reply.find("Success") != std::string::npos ? TRUE : FALSE;
  } catch (int) {
    // A socket error thrown as an int ends as a plain FALSE; an exception of another type would
    // pass through to the caller.
    sock.Close();
    return FALSE;
  }
}

// Escapes the five XML special characters, so "a<b&c" becomes "a&lt;b&amp;c". Each source
// character is looked at once, so the '&' of an inserted entity is not escaped again. Null gives
// an empty string.
QvString CiscoXmlText(const char* text) {
  QvString out;
  for (const char* p = text != nullptr ? text : ""; *p != '\0'; ++p) {
    switch (*p) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += *p; break;
    }
  }
  return out;
}

BOOL CCiscoParseXMLElementAsString(const char* text, int length, const char* element, char* result, int capacity) {
  if (text == nullptr || element == nullptr || result == nullptr || capacity <= 0 || length <= 0) return FALSE;
  const size_t nameLength = strlen(element);
  if (nameLength == 0 || nameLength >= 124) return FALSE;
  // The copy ends at the first zero byte or at length, whichever comes first, so the searches
  // below cannot run past the buffer.
  const std::string all(text, strnlen(text, static_cast<size_t>(length)));
  // Finds the bare name, not a tag, and takes the value one character after it. In
  // "<deviceName>CIVS-IPC-4300</deviceName>" the name is at 1 and is 10 long, so the value starts
  // at 12, behind the '>'. The first occurrence wins, even inside a longer word.
  const size_t at = all.find(element);
  if (at == std::string::npos || at + nameLength + 1 >= all.size()) return FALSE;
  const std::string value = ValueAt(all.c_str() + at + nameLength + 1);
  // A value that does not fit is refused, not cut, and result stays as it was.
  if (value.size() + 1 > static_cast<size_t>(capacity)) return FALSE;
  memcpy(result, value.c_str(), value.size() + 1);
  return TRUE;
}

BOOL CCiscoParseXMLElementAsString(const char* text, int length, const char* element, char* result, int capacity,
                                   const char* block) {
  if (element == nullptr || block == nullptr || element[0] == '\0' || block[0] == '\0' || strlen(element) >= 30 ||
      strlen(block) >= 30) {
    QV_ASSERT_FAILF("Cisco value list: unusable names");
    return FALSE;
  }
  if (text == nullptr || result == nullptr || capacity <= 0 || length <= 0) return FALSE;
  const std::string all(text, strnlen(text, static_cast<size_t>(length)));
  if (all.find(element) == std::string::npos) return FALSE;
  // From here on result is a valid string even when the call fails.
  result[0] = '\0';
  const std::string open = std::string("<") + block + ">";
  const std::string close = std::string("</") + block + ">";
  const std::string tag = std::string("<") + element + ">";
  std::string values;
  bool any = false;
  size_t from = 0;
  // Each round handles one block and continues behind its closing tag. Two VideoSetting blocks
  // with widths 1920 and 704 give "1920,704,".
  for (;;) {
    const size_t start = all.find(open, from);
    if (start == std::string::npos) {
      if (!any) QV_ASSERT_FAILF("Cisco value list: no %s block", block);
      return any ? TRUE : FALSE;
    }
    const size_t end = all.find(close, from);
    if (end == std::string::npos || end < start) {
      QV_ASSERT_FAILF("Cisco value list: %s not closed", block);
      return FALSE;
    }
    // Only the block's own element counts: a block without it ends the list.
    const size_t at = all.find(tag, start);
    if (at == std::string::npos || at > end) return any ? TRUE : FALSE;
    if (at + tag.size() >= all.size()) return FALSE;
    values += ValueAt(all.c_str() + at + tag.size());
    values += ',';
    // The trailing comma and the closing zero count too. On a failure here result still holds the
    // list of the earlier blocks.
    if (values.size() + 1 > static_cast<size_t>(capacity)) return FALSE;
    memcpy(result, values.c_str(), values.size() + 1);
    any = true;
    from = end + close.size();
  }
}

// Returns how many entries were set and leaves the rest untouched. A piece that does not start
// with a number becomes 0.
int CiscoParseStringAsInt(const char* list, int values[kCiscoListMax]) {
  if (list == nullptr) return 0;
  return SplitList(list, [values](int i, const std::string& piece) {
    values[i] = static_cast<int>(strtol(piece.c_str(), nullptr, 10));
  });
}

int CiscoParseStringAsString(const char* list, char values[kCiscoListMax][20]) {
  if (list == nullptr) return 0;
  // Pieces longer than 19 characters are cut to fit. The sizeof is that of one 20-byte row, not of
  // a pointer.
  return SplitList(
      list, [values](int i, const std::string& piece) { snprintf(values[i], sizeof(values[i]), "%s", piece.c_str()); });
}

BOOL CiscoGetOptionsAsDWORD(const char* text, const char* key, DWORD& value) {
  char digits[128] = "";
  if (!CamOptionString(text, key, digits, sizeof(digits), kHeader)) return FALSE;
  char* end = nullptr;
  // Needed because strtoul accepts a sign and would turn "-1" into a huge number.
  if (digits[0] < '0' || digits[0] > '9') return FALSE;
  const unsigned long n = strtoul(digits, &end, 10);
  // Where unsigned long has 64 bits, 4294967296 would otherwise wrap to 0, the value that means no
  // session. On any failure value is left unchanged.
  if (end == digits || n > 0xFFFFFFFFul) return FALSE;
  value = static_cast<DWORD>(n);
  return TRUE;
}

BOOL CiscoGetOptionsAsInt(const char* text, const char* key, int& value) {
  return CamOptionInt(text, key, value, kNumber);
}

BOOL CiscoGetOptionsAsString(const char* text, const char* key, char* value, int valueSize) {
  return CamOptionString(text, key, value, valueSize, kLine);
}
