// The live server's point-of-sale settings methods. They are in no method
// table a viewer reaches; see CQVSPServer::RoutePosSettingMethods.
#include "core/UserAccount.h"
#include "servers/QVSPServer.h"

void CQVSPResponder::QVSPQueryPosSetting() {
  CUserAccount account;
  if (!CheckViewer("QVSP/1.0", "QVSP/1.0", &account)) return;
  ReturnError(500, "QVSP/1.0");
}

void CQVSPResponder::QVSPSetPosSetting() {
  CUserAccount account;
  if (!CheckViewer("QVSP/1.0", "QVSP/1.0", &account)) return;
  ReturnError(500, "QVSP/1.0");
}
