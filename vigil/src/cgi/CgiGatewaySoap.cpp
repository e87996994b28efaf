#include "cgi/CgiGatewaySoap.h"

#include <miniupnpc/miniupnpc.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/HttpText.h"
#include "base/SocketHelper_linux.h"
#include "cgi/CgiText.h"

namespace {

// A gateway's answer is a few hundred bytes; a longer or slower one is no
// gateway's.
constexpr int kAnswerBytes = 64 * 1024;
constexpr DWORD kAnswerMs = 3000;
// What miniupnpc's own calls send, so that gateways that look at it see the
// same client.
constexpr const char* kUserAgent = "Debian/bookworm/sid, UPnP/1.1, MiniUPnPc/" MINIUPNPC_VERSION;

bool Clean(const std::string& text) { return HttpTextIsClean(text.data(), text.size()); }

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return text;
}

bool IsChunked(const QvString& head) {
  const std::string lower = Lower(head);
  const size_t at = lower.find("\ntransfer-encoding:");
  if (at == std::string::npos) return false;
  const size_t end = lower.find('\n', at + 1);
  return lower.substr(at, end == std::string::npos ? std::string::npos : end - at).find("chunked") != std::string::npos;
}

std::string Request(const GatewayUrl& url, const std::string& srvType, const char* action,
                    const std::vector<SoapArg>& args) {
  std::string body =
      "<?xml version=\"1.0\"?>\r\n<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
      "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><u:";
  body += std::string(action) + " xmlns:u=\"" + srvType + "\">";
  for (const SoapArg& a : args) {
    const std::string value = CgiEscaped(a.value, a.value.size(), static_cast<int>(a.value.size()) * 6 + 1);
    body += std::string("<") + a.name + ">" + value + "</" + a.name + ">";
  }
  body += std::string("</u:") + action + "></s:Body></s:Envelope>\r\n";
  std::string host = url.host;
  if (url.port != 80) host += ":" + std::to_string(url.port);
  return "POST " + url.path + " HTTP/1.1\r\nHost: " + host + "\r\nUser-Agent: " + kUserAgent +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nContent-Type: text/xml\r\nSOAPAction: \"" +
         srvType + "#" + action + "\"\r\nConnection: Close\r\nCache-Control: no-cache\r\nPragma: no-cache\r\n\r\n" +
         body;
}

// The chunks of a chunked body, while they fit in room bytes; throws as the
// socket does.
bool ReadChunks(CSocketHelper& sock, size_t room, std::string& body) {
  for (;;) {
    QvString line;
    sock.ReadUntil(line, "\r\n", 64);
    char* end = nullptr;
    const unsigned long size = strtoul(line.c_str(), &end, 16);
    if (end == line.c_str()) return false;
    if (size == 0) return true;  // trailers are not wanted
    if (size > room - body.size()) return false;
    const size_t at = body.size();
    body.resize(at + size);
    sock.Recv(&body[at], static_cast<int>(size));
    QvString crlf;
    sock.ReadUntil(crlf, "\r\n", 4);
  }
}

// The body of the answer on sock, at most kAnswerBytes with the head;
// ok200 tells its status.
bool ReadAnswer(CSocketHelper& sock, std::string& body, bool& ok200) {
  try {
    QvString head;
    sock.ReadUntilLFLF(head, kAnswerBytes);
    ok200 = HttpStatusIs(head, " 200");
    const size_t room = kAnswerBytes - head.size();
    if (IsChunked(head)) return ReadChunks(sock, room, body);
    long length = 0;
    if (HttpContentLength(head.c_str(), &length)) {
      if (length < 0 || static_cast<size_t>(length) > room) return false;
      body.resize(static_cast<size_t>(length));
      if (length > 0) sock.Recv(&body[0], static_cast<int>(length));
      return true;
    }
    QvString rest;
    sock.ReadUntilClose(rest, static_cast<int>(room));
    // Data still flowing at the deadline: the answer is incomplete.
    if (sock.ReadDeadlinePassed()) return false;
    body = rest;
    return true;
  } catch (int) {
    return false;  // closed early, too slow, or too long
  }
}

}  // namespace

bool SplitGatewayUrl(const char* url, GatewayUrl& out) {
  if (url == nullptr || strncmp(url, "http://", 7) != 0) return false;
  const std::string rest = url + 7;
  const size_t slash = rest.find('/');
  const std::string hostPort = rest.substr(0, slash);
  out.path = slash == std::string::npos ? "/" : rest.substr(slash);
  const size_t colon = hostPort.rfind(':');
  out.host = hostPort.substr(0, colon);
  out.port = colon == std::string::npos ? 80 : atoi(hostPort.c_str() + colon + 1);
  return !out.host.empty() && out.port >= 1 && out.port <= 65535;
}

CSoapAnswer::~CSoapAnswer() {
  if (m_parsed) ClearNameValueList(&m_data);
}

void CSoapAnswer::Parse(bool ok200, const std::string& body) {
  if (m_parsed) ClearNameValueList(&m_data);
  m_data = NameValueParserData{};
  ParseNameValue(body.data(), static_cast<int>(body.size()), &m_data);
  m_parsed = true;
  m_ok200 = ok200;
}

const char* CSoapAnswer::Value(const char* name) {
  return m_parsed ? GetValueFromNameValueList(&m_data, name) : nullptr;
}

int CSoapAnswer::Result(int ifNone) {
  const char* code = Value("errorCode");
  // A refusal without a fault (a 404 page, say) is no success either.
  if (code == nullptr) return m_ok200 ? ifNone : -1;
  int result = -1;
  sscanf(code, "%d", &result);
  return result;
}

int GatewaySoapCall(const std::string& ctrlUrl, const std::string& srvType, const char* action,
                    const std::vector<SoapArg>& args, CSoapAnswer& answer) {
  GatewayUrl url;
  if (!SplitGatewayUrl(ctrlUrl.c_str(), url) || !Clean(ctrlUrl) || !Clean(srvType)) return -1;
  CSocketHelper sock(true);
  sock.Open(url.host.c_str(), url.port, kAnswerMs);
  if (!sock.IsOk()) return -1;
  sock.SetSendTimeout(kAnswerMs);
  sock.SetRecvTimeout(kAnswerMs);
  sock.SetReadDeadline(kAnswerMs);
  bool ok = true;
  try {
    sock.SendStr(Request(url, srvType, action, args).c_str());
  } catch (int) {
    ok = false;
  }
  std::string body;
  bool ok200 = false;
  ok = ok && ReadAnswer(sock, body, ok200);
  sock.Close();
  if (!ok) return -1;
  answer.Parse(ok200, body);
  return 0;
}
