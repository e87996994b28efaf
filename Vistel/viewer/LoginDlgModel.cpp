#include "Vistel/viewer/LoginDlgModel.h"

#include <utility>

#include "Vistel/model/InstanceLinks.h"
#include "Vistel/model/ModelText.h"
#include "Vistel/model/RemoteServerMgr.h"
#include "clientkit/platform/MessageBus.h"
#include "clientkit/platform/UiServices.h"
#include "clientkit/res/ServerErrorText.h"

namespace vistel {

namespace ck = clientkit;

void CLoginDlgModel::ResetFields() {
  m_strUser.clear();
  m_strPassword.clear();
  m_nFailures = 0;
  m_nInstance = 0;
  m_bNotifyOnCancel = 0;
}

std::string CLoginDlgModel::Address() const {
  std::string address;
  int port = 0;
  if (CRemoteServerMgr* mgr = InstanceServerMgr(m_nInstance)) mgr->GetServerAddress(m_nServerId, address, port);
  return address;
}

std::string CLoginDlgModel::Title() const {
  std::string name;
  if (CRemoteServerMgr* mgr = InstanceServerMgr(m_nInstance)) mgr->GetServerName(m_nServerId, name);
  const std::string address = Address();
  // The control names its one recorder by its address.
  if (name.empty() || name == address) return ModelString(104, "Login") + " - " + address;
  return ModelString(104, "Login") + " - " + name + " " + address;
}

std::string CLoginDlgModel::StoredUser() const {
  std::string user;
  if (CRemoteServerMgr* mgr = InstanceServerMgr(m_nInstance)) mgr->GetServerUserName(m_nServerId, user);
  return user.substr(0, kLoginFieldMax);
}

bool CLoginDlgModel::StartOK(const std::string& user, const std::string& password, const UiPoster& post,
                             std::function<void(Outcome)> ended) {
  if (m_pLogin != nullptr || !post) return false;
  m_strUser = user.substr(0, kLoginFieldMax);
  m_strPassword = password.substr(0, kLoginFieldMax);
  CRemoteServerMgr* mgr = InstanceServerMgr(m_nInstance);
  if (mgr == nullptr) return false;
  auto login = std::make_shared<SLogin>();
  std::weak_ptr<int> alive = m_alive;
  const int instance = m_nInstance, serverId = m_nServerId;
  auto then = [this, alive, login, post, ended, instance, serverId](bool found, int result) {
    post([this, alive, login, ended, instance, serverId, found, result] {
      if (alive.expired() || login->givenUp) {
        // The user said Cancel: a login that got in after all is undone.
        if (found && result == 0 && !login->keep)
          if (CRemoteServerMgr* m = InstanceServerMgr(instance)) m->LogoutServerThen(serverId, nullptr);
        return;
      }
      m_pLogin.reset();
      const Outcome outcome = OnLoginEnded(found, result);
      if (ended) ended(outcome);
    });
  };
  if (!mgr->LoginServerThen(serverId, m_strUser, m_strPassword, std::move(then))) return false;
  m_pLogin = std::move(login);
  return true;
}

CLoginDlgModel::Outcome CLoginDlgModel::OnLoginEnded(bool found, int result) {
  if (!found) return kStay;
  if (result == 0) return kOk;
  ++m_nFailures;
  m_strLastError = ck::GetServerErrorText(result);
  ck::Ui().MessageBox(m_hParent, m_strLastError, ModelString(123, "Error"), ck::MB_ICONERROR);
  return m_nFailures > 2 ? kCancel : kStay;
}

void CLoginDlgModel::Abandon() {
  if (m_pLogin != nullptr) {
    m_pLogin->givenUp = true;
    m_pLogin->keep = true;
  }
  m_pLogin.reset();
}

void CLoginDlgModel::OnCancel() {
  if (m_pLogin != nullptr) m_pLogin->givenUp = true;
  m_pLogin.reset();
  if (m_bNotifyOnCancel && m_hParent != 0)
    ck::PostMessage(m_hParent, kLoginCancelledMessage, static_cast<ck::WPARAM>(m_nServerId), 0);
}

}  // namespace vistel
