#include "IPCamNAS/Samsung2/Samsung2Monitors.h"

#include <cstdio>
#include <cstring>

#include "IPCamNAS/CamKit/CamLines.h"
#include "IPCamNAS/CamKit/CamText.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/HttpHelper.h"
#include "base/HttpText.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"

namespace {

constexpr int kHeadLimit = 2048;
constexpr int kChunk = 1024;
// An unfinished line longer than this is judged as it stands.
constexpr size_t kPendingLimit = 1024;
const char kNonceCount[] = "00000001";

const char* const kEvents[] = {"Passing", "Entering", "Exiting", "Appearing", "Disappearing", "Scene Change"};

}  // namespace

CSamsung2EventReader::CSamsung2EventReader() : m_Port(80), m_reader(m_socket, kChunk) {
  m_HostIP[0] = m_sUsername[0] = m_sPassword[0] = '\0';
  GuardSocket(&m_socket);
}

CSamsung2EventReader::~CSamsung2EventReader() { Stop(); }

BOOL CSamsung2EventReader::TakeSettings(const char* host, long port, const char* user, const char* password,
                                        const char* path) {
  if (!CamCopySetting(m_HostIP, sizeof(m_HostIP), host) || !CamCopySetting(m_sUsername, sizeof(m_sUsername), user) ||
      !CamCopySetting(m_sPassword, sizeof(m_sPassword), password)) {
    return FALSE;
  }
  m_Port = port;
  m_path = path;
  return TRUE;
}

std::string CSamsung2EventReader::AuthorisedRequest(const std::string& path, const char* user, const char* password,
                                                    const char* challenge, const char* clientNonce) {
  char realm[256] = "", nonce[256] = "", qop[256] = "", response[33] = "";
  char nc[] = "00000001";
  char method[] = "GET";
  std::string cnonce = clientNonce;
  // A challenge the account cannot answer still gets the request, with an
  // empty response: the camera refuses it and the monitor tries again later.
  if (!CHttpHelper::GenerateResponseToServer(user, password, challenge, realm, nonce, nc, &cnonce[0], qop, path.c_str(),
                                             method, response)) {
    response[0] = '\0';
  }
  char line[2048];
  snprintf(line, sizeof(line),
           "GET %s HTTP/1.0\r\nAuthorization: Digest username=\"%s\", realm=\"%s\", nonce=\"%s\", uri=\"%s\", "
           "response=\"%s\", qop=%s, nc=%s, cnonce=\"%s\"\r\n\r\n",
           path.c_str(), user, realm, nonce, path.c_str(), response, qop, kNonceCount, cnonce.c_str());
  return line;
}

bool CSamsung2EventReader::FetchChallenge(std::string* head) {
  if (!OpenGuarded(m_HostIP, static_cast<DWORD>(m_Port), CamTiming().connectMs)) return false;
  bool ok = false;
  try {
    m_socket.SetRecvTimeout(CamTiming().recvMs);
    m_reader.Reset();
    m_socket.SendStr(QvString().Format("GET %s HTTP/1.0\r\n\r\n", m_path.c_str()));
    QvString text;
    m_reader.ReadUntil("\r\n\r\n", kHeadLimit, &text);
    *head = text.c_str();
    ok = true;
  } catch (int) {
  }
  CloseGuarded();
  return ok;
}

void CSamsung2EventReader::Monitor(const std::string& challenge) {
  if (!OpenGuarded(m_HostIP, static_cast<DWORD>(m_Port), CamTiming().connectMs)) return;
  try {
    m_socket.SetRecvTimeout(CamTiming().recvMs);
    m_reader.Reset();
    const std::string request =
        AuthorisedRequest(m_path, m_sUsername, m_sPassword, challenge.c_str(), HttpNewClientNonce().c_str());
    m_socket.SendStr(request.c_str());
    m_reader.ReadUntil("\r\n\r\n", kHeadLimit, nullptr);
    m_socket.SetRecvTimeout(CamTiming().eventWaitMs);
    CCamLineJoiner lines(kPendingLimit);
    BYTE chunk[kChunk];
    while (!StopPending()) {
      int n = 0;
      try {
        n = m_reader.ReadSome(chunk, kChunk);
      } catch (int e) {
        if (e != SOCK_ERR_TIMEOUT) throw;
        continue;  // a quiet camera: look for a stop and wait again
      }
      // A NUL ends the read's text, as the cameras' lines never hold one.
      const std::string text =
          lines.Add(reinterpret_cast<const char*>(chunk), strnlen(reinterpret_cast<const char*>(chunk), n));
      if (!text.empty()) Judge(text);
    }
  } catch (int) {
    // The stream failed; the next connection comes after the spacing.
  }
  CloseGuarded();
}

void CSamsung2EventReader::RunStream() {
  std::string challenge;
  while (!FetchChallenge(&challenge)) {
    if (WaitStop(CamTiming().retryPauseMs)) return;
  }
  bool attempted = false;
  DWORD last = 0;
  while (!StopPending()) {
    const DWORD now = GetMsCount();
    if (attempted && now - last <= CamTiming().reconnectSpacingMs) {
      if (WaitStop(CamTiming().retryPauseMs)) return;
      continue;
    }
    attempted = true;
    last = now;
    Monitor(challenge);
    if (WaitStop(CamTiming().retryPauseMs)) return;
  }
}

CSamsung2IOHandler::CSamsung2IOHandler() : m_Port(80), m_InputNum(0), m_OutputNum(0) {
  m_sAddr[0] = m_sUser[0] = m_sPass[0] = '\0';
}

CSamsung2IOHandler::~CSamsung2IOHandler() { Stop(); }

void CSamsung2IOHandler::SetAddress(const char* host) { CamCopySetting(m_sAddr, sizeof(m_sAddr), host); }

void CSamsung2IOHandler::SetUsernamePassword(const char* user, const char* password) {
  CamCopySetting(m_sUser, sizeof(m_sUser), user);
  CamCopySetting(m_sPass, sizeof(m_sPass), password);
}

void CSamsung2IOHandler::RegisterIOStatusCallBack(fnIOStatusCallBackProc fn, void* context) {
  m_IOStatusFunc = fn;
  m_IOStatusContext = context;
}

BOOL CSamsung2IOHandler::Create(int inputNum, int outputNum) {
  if (inputNum <= 0 || ThreadExists()) return FALSE;
  m_InputNum = inputNum;
  m_OutputNum = outputNum;
  if (!TakeSettings(m_sAddr, static_cast<long>(m_Port), m_sUser, m_sPass, "/cgi-bin/io?submenu=input&action=monitor")) {
    return FALSE;
  }
  return Start();
}

BOOL CSamsung2IOHandler::InputBits(const std::string& text, int inputs, DWORD* bits) {
  DWORD found = 0;
  for (int i = 0; i < inputs && i < 32; ++i) {
    char high[16], low[16];
    snprintf(high, sizeof(high), "IO%02d : H", i);
    snprintf(low, sizeof(low), "IO%02d : L", i);
    if (text.find(high) != std::string::npos) {
      found |= 1u << i;
    } else if (text.find(low) == std::string::npos) {
      return FALSE;
    }
  }
  *bits = found;
  return TRUE;
}

void CSamsung2IOHandler::Judge(const std::string& text) {
  DWORD bits = 0;
  if (!InputBits(text, m_InputNum, &bits)) return;
  const fnIOStatusCallBackProc fn = m_IOStatusFunc;
  if (fn != nullptr) fn(bits, m_dwDOStatus, m_IOStatusContext, UPDATE_DI_DO);
}

CSamsung2MDReceiver::CSamsung2MDReceiver() = default;

CSamsung2MDReceiver::~CSamsung2MDReceiver() { Stop(); }

BOOL CSamsung2MDReceiver::Connect(BOOL supportIV, const char* host, long port, const char* user, const char* password,
                                  long channel, fnMotionCallback fn, long id) {
  if (ThreadExists()) return FALSE;
  m_bSupportIV = supportIV == TRUE;
  const char* path = m_bSupportIV ? "/cgi-bin/control.cgi?msubmenu=analysis&action=monitor"
                                  : "/cgi-bin/motion?submenu=motion&action=monitor";
  if (!TakeSettings(host, port, user, password, path)) return FALSE;
  m_Channel = channel;
  m_fn = fn;
  m_ID = id;
  return Start();
}

int CSamsung2MDReceiver::MotionOf(const std::string& text, bool analytics) {
  if (!analytics) {
    if (text.find("Motion : L") != std::string::npos) return 0;
    return text.find("Motion : H") != std::string::npos ? 1 : -1;
  }
  bool allLow = true;
  for (const char* e : kEvents) {
    if (text.find(std::string("IV[") + e + "]:H") != std::string::npos) return 1;
    allLow = allLow && text.find(std::string("IV[") + e + "]:L") != std::string::npos;
  }
  return allLow ? 0 : -1;
}

void CSamsung2MDReceiver::Judge(const std::string& text) {
  const int motion = MotionOf(text, m_bSupportIV);
  const fnMotionCallback fn = m_fn;
  if (motion >= 0 && fn != nullptr) fn(m_ID, motion == 1 ? TRUE : FALSE);
}
