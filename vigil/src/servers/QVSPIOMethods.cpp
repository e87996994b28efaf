// The live server's viewer check and its I/O methods. Inputs and outputs
// are switched through the I/O device registry, never by a viewer's
// request: these methods only confirm the login and answer fixed texts.
#include "core/UserAccount.h"
#include "base/Globals.h"
#include "core/UserList.h"
#include "servers/QVSPServer.h"

BOOL CQVSPResponder::CheckViewer(const char* noSession, const char* noUser, CUserAccount* account) {
  DWORD sessionNo = 0;
  GetOptionAsDWORD(m_RequestHeader, "User-Session-No:", sessionNo);
  m_UserSessionNo = sessionNo;
  if (!Server()->CheckUserSession(sessionNo)) {
    ReturnError(500, noSession);
    return FALSE;
  }
  const QvString user = Server()->GetSessionUserName(sessionNo);
  if (user.empty() || !g_UserList.GetUserAccount(user.c_str(), account)) {
    ReturnError(500, noUser);
    return FALSE;
  }
  return TRUE;
}

void CQVSPResponder::QVSPQueryIODev() {
  CUserAccount account;
  if (!CheckViewer("QVSP/1.0", "QVSP/1.0", &account)) return;
  QvString reply;
  reply.Format(
      "QVSP/1.0 200 OK\r\nCSeq: %d\r\nDevice-Count: %d\r\nDevice-Name: %s\r\nPin-Number: %s\r\nPin-Name: %s\r\n"
      "Device-ID: %s\r\nModule-ID: %s\r\nPin-DO-Access: %s\r\n\r\n",
      m_nSeq, 0, "", "", "", "", "", "");
  SendStr(reply);
}

void CQVSPResponder::QVSPQueryIODev2() {
  CUserAccount account;
  // A deleted account is answered in the 1.0 word: the live-view control
  // tells the two refusals apart by it.
  if (!CheckViewer("QVSP/2.0", "QVSP/1.0", &account)) return;
  QvString reply;
  reply.Format("QVSP/2.0 200 OK\r\nCSeq: %d\r\nDeviceCount: 0\r\n\r\n", m_nSeq);
  SendStr(reply);
}

void CQVSPResponder::QVSPQueryInput() {
  CUserAccount account;
  if (!CheckViewer("QVSP/1.0", "QVSP/1.0", &account)) return;
  ReturnError(500, "QVSP/1.0");
}

void CQVSPResponder::QVSPForceOutput() {
  CUserAccount account;
  if (!CheckViewer("QVSP/1.0", "QVSP/1.0", &account)) return;
  ReturnError(500, "QVSP/1.0");
}

void CQVSPResponder::QVSPQueryPinState() {
  CUserAccount account;
  if (!CheckViewer("QVSP/1.0", "QVSP/1.0", &account)) return;
  ReturnError(500, "QVSP/1.0");
}
