#include "IPCamNAS/Hunt/HuntIOHandler.h"

#include <cstdio>
#include <cstring>

#include "IPCamNAS/CamKit/CamRequest.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"

namespace {

// The family's GPIO rule: key, blanks or line breaks, '=', one digit.
bool DigitAfter(const char* page, const char* key, DWORD* value) {
  const char* p = strstr(page, key);
  if (p == nullptr) return false;
  p += strlen(key);
  while (*p == ' ' || *p == '\r' || *p == '\n') ++p;
  if (*p != '=' || p[1] < '0' || p[1] > '9') return false;
  *value = static_cast<DWORD>(p[1] - '0');
  return true;
}

void CopySetting(char (&dst)[128], const char* text, const char* what) {
  if (text == nullptr || !IsSafeString(text, sizeof(dst), nullptr)) {
    QV_ASSERT_FAILF("I/O poller %s too long", what);
    dst[0] = '\0';
    return;
  }
  strcpy(dst, text);
}

}  // namespace

CHuntIOHandler::CHuntIOHandler()
    : m_Port(80), m_InputNum(0), m_OutputNum(0), m_IOStatusFunc(nullptr), m_IOStatusContext(nullptr), m_socket(false) {
  m_sAddr[0] = m_sBase64Auth[0] = '\0';
  GuardSocket(&m_socket);
}

CHuntIOHandler::~CHuntIOHandler() { Stop(); }

void CHuntIOHandler::RegisterIOStatusCallBack(fnIOStatusCallBackProc fn, LPVOID context) {
  m_IOStatusFunc = fn;
  m_IOStatusContext = context;
}

void CHuntIOHandler::SetAddress(const char* address) { CopySetting(m_sAddr, address, "address"); }

void CHuntIOHandler::SetBase64Auth(const char* auth) { CopySetting(m_sBase64Auth, auth, "credentials"); }

BOOL CHuntIOHandler::Create(int inputNum, int outputNum) {
  if (inputNum <= 0 || ThreadExists()) return FALSE;
  m_InputNum = inputNum;
  m_OutputNum = outputNum;
  SetFirstPoll(0, CamTiming().ioPollMs);
  return Start();
}

DWORD CHuntIOHandler::OutputWord(const char* page, int count) {
  DWORD word = 0;
  char key[32];
  for (int i = 1; i <= count && i <= 32; ++i) {
    DWORD value = 0;
    snprintf(key, sizeof(key), "Output%d", i);
    if (!DigitAfter(page, key, &value)) {
      snprintf(key, sizeof(key), "COM%dOUT", i);
      if (!DigitAfter(page, key, &value)) value = 0;
    }
    word |= value << (i - 1);
  }
  return word;
}

DWORD CHuntIOHandler::Poll() {
  QvString request("GET /GetGPIO.cgi HTTP/1.0\r\n");
  if (m_sBase64Auth[0] != '\0') request += QvString().Format("Authorization: Basic %s\r\n", m_sBase64Auth);
  request += "\r\n";
  bool ok = false;
  char page[2048] = "";
  if (OpenGuarded(m_sAddr, m_Port, CamTiming().connectMs)) {
    m_socket.SetRecvTimeout(CamTiming().recvMs);
    CCamExchangeDeadline deadline(m_socket, CamTiming().recvMs);
    try {
      m_socket.SendStr(request);
      QvString head;
      m_socket.ReadUntilLFLF(head, 2048);
      if (CamStatusOf(head.c_str()) == 200) {
        QvString body;
        m_socket.ReadUntilClose(body, sizeof(page));
        snprintf(page, sizeof(page), "%s", body.c_str());
        // Half a page when the exchange ran out: judged as no page.
        ok = !m_socket.ReadDeadlinePassed();
      }
    } catch (int) {
    }
    CloseGuarded();
  }
  DWORD interval = CamTiming().ioPollMs;
  if (m_OutputNum > 0 && !ok) interval = CamTiming().ioBackoffMs;
  fnIOStatusCallBackProc fn = m_IOStatusFunc;
  if (ok && fn != nullptr) fn(0, OutputWord(page, m_OutputNum), m_IOStatusContext, UPDATE_DO);
  return interval;
}
