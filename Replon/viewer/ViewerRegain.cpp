// A playback session the recorder lost comes back by itself: the account
// the engine logged in with is logged in again once the recorder answers,
// the box that told of the loss closes, and the range reopens at the
// picture that was shown.
#include <QApplication>
#include <QDialog>
#include <QMessageBox>

#include "Replon/app/InstanceTables.h"
#include "Replon/app/ReplonApp.h"
#include "Replon/engine/H264Player.h"
#include "Replon/net/QVPPClient.h"
#include "Replon/viewer/ServerLogin.h"
#include "Replon/viewer/ViewerDlg.h"
#include "Replon/viewer/ViewerEngine.h"
#include "Replon/viewer/ViewerText.h"
#include "clientkit/platform/UiServices.h"
#include "clientkit/ui/UiPoster.h"

namespace replon {

namespace ck = clientkit;

namespace {

// The search's own animation while the range opens again.
constexpr int kReopenAnimation = 184;

// Finds a visible message box by its exact text, since no pointer to the box is kept; without a
// QApplication there is none to find.
QMessageBox* BoxSaying(const std::string& text) {
  if (QApplication::instance() == nullptr) return nullptr;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(w);
    if (box != nullptr && box->isVisible() && box->text().toStdString() == text) return box;
  }
  return nullptr;
}

// Closes every box with this text. The loop ends because done() hides the box, and BoxSaying
// passes over hidden ones.
void CloseBoxSaying(const std::string& text) {
  while (QMessageBox* box = BoxSaying(text)) box->done(QMessageBox::Ok);
}

}  // namespace

bool CViewerDlg::LostBoxShown(const std::string& text) { return BoxSaying(text) != nullptr; }

void CViewerDlg::EndLostNotice() {
  if (!m_lostText.empty()) CloseBoxSaying(m_lostText);
}

// Keeps one loss notice at a time: a new text first closes the box with the old one, and a text
// already on screen is not shown twice. The box is modeless, so the dialog can go on regaining the
// session behind it.
void CViewerDlg::SayLost(const std::string& text) {
  if (text != m_lostText) EndLostNotice();
  m_lostText = text;
  if (!LostBoxShown(text)) ck::Ui().MessageBox(m_hwnd, text, std::string(), ck::MB_OK | ck::MB_MODELESS);
}

// Notes what is playing so that it can be reopened later. It has to run while the channels are
// still open: with none open, or with a local file, the result comes back without valid being set.
CViewerDlg::LostRange CViewerDlg::PlayedRange() {
  LostRange r;
  IViewerEngine* e = Engine();
  CH264Player* raw = RawEngine();
  if (e == nullptr || raw == nullptr || !raw->IsRemote() || e->OpenChannelCount() == 0) return r;
  r.valid = true;
  r.begin = raw->GetBeginDateTime();
  r.end = raw->GetEndDateTime();
  r.cameraMask = raw->GetCameraMask();
  const ServerEntry* current = ReplonApp().GetCurrentServer();
  r.recorder = current != nullptr && current->serverKind == 1;
  const int sel = raw->GetSelectedChannel();
  const int ch = sel >= 0 ? sel : 0;
  const int shown = ch < kPlayerChannels ? raw->Channel(ch).ShownTime() : 0;
  // The time of the picture last shown is preferred to the play position. If ShownTime gives 0 and
  // the play time is 42000, 42000 is kept; with no channel selected, channel 0 is asked.
  r.time = shown > 0 ? shown : e->PlayTime();
  r.playing = e->PlayState() == 2;
  return r;
}

// Starts the login attempts with the account held by the engine and answers false when there is
// nothing to log in with. The outcome arrives later in OnRegained or OnRegainRefused.
bool CViewerDlg::StartRegain(const LostRange& lost, DWORD lostSession) {
  CH264Player* raw = RawEngine();
  CReplonApp& app = ReplonApp();
  const ServerEntry* entry = app.GetCurrentServer();
  if (raw == nullptr || entry == nullptr || m_pWindow == nullptr) return false;
  CSessionRegain::Account account;
  raw->GetUserAccount(account.user, account.password);
  if (account.user.empty()) return false;
  account.address = entry->address;
  account.port = static_cast<int>(entry->port);
  account.timings = entry->timings;
  account.lostSession = lostSession;
  // The server is remembered by index, because the user may choose another one before the recorder
  // answers; OnRegained compares the two.
  m_nRegainServer = app.GetCurrentServerIndex();
  m_bLoginOwed = false;
  QDialog* window = m_pWindow.get();
  if (!m_pRegain) {
    // One regain object is made on first need and used again for later losses; its poster is tied
    // to the dialog's window.
    m_pRegain = std::make_unique<CSessionRegain>(clientkit::ObjectPoster(window));
  }
  const std::string user = account.user, password = account.password;
  // The callbacks run after this method has returned, so account and range are captured as copies.
  m_pRegain->Start(
      account,
      [this, user, password, lost](const QvppLoginInfo& info, int kind) {
        OnRegained(info, kind, user, password, lost);
      },
      [this] { OnRegainRefused(); });
  return true;
}

// Replaces the notice of the loss by the one that the connection has ended, provided the loss
// still stands.
void CViewerDlg::OnRegainRefused() {
  const ServerEntry* entry = ReplonApp().GetServer(m_nRegainServer);
  // Logged in by hand meanwhile, or the loss no longer told (a local file
  // opened): nothing to correct.
  if (!m_bConnectionLost || entry == nullptr || entry->loggedIn) return;
  SayLost(ViewerText(kViewerTextConnectionEnded));
  FireStatusWndChanged();
}

// Either takes the new session over and reopens the lost range, or logs the session out again when
// the user has moved on. A range that was not valid ends with the login alone.
void CViewerDlg::OnRegained(const QvppLoginInfo& info, int serverKind, const std::string& user,
                            const std::string& password, const LostRange& lost) {
  CReplonApp& app = ReplonApp();
  ServerEntry* entry = app.GetServer(m_nRegainServer);
  if (entry == nullptr) return;
  IViewerEngine* e = Engine();
  CH264Player* raw = RawEngine();
  // Logged in by hand meanwhile, another entry chosen, or something else
  // opened (a local file, another range): what the user did stands, and
  // this session goes.
  const bool opened = m_bRangeAsked || (e != nullptr && e->OpenChannelCount() > 0);
  if (entry->loggedIn || app.GetCurrentServerIndex() != m_nRegainServer || opened) {
    CQVPPClient client;
    client.SetPort(static_cast<int>(entry->port));
    client.SetTimings(entry->timings);
    // The number comes from the login answer, as the entry has not taken this session over.
    client.Logout("qvpp://" + entry->address + "/", info.sessionNo);
    return;
  }
  ApplyPlaybackLogin(m_nInstance, serverKind, info, user, password);
  // Back: the box that told of the loss goes (the user may have closed it).
  m_bConnectionLost = false;
  EndLostNotice();
  if (!lost.valid || e == nullptr || raw == nullptr) {
    UpdateButtons(false);
    return;
  }
  raw->SetServerInfo(true, entry->address, static_cast<int>(entry->port));
  // Address and session number are set before OpenPlayback, which starts the opening without
  // waiting.
  raw->SetSessionNo(entry->sessionNo);
  ArmPlaybackOpened();
  m_bRangeAsked = true;
  m_rangeEnd = lost.end;
  // Kept for ResumeLostRange, which needs the position and play state once the range is open; set
  // beforehand because OpenPlayback returns early.
  m_resume = lost;
  e->OpenPlayback(lost.begin, lost.end, lost.cameraMask, lost.recorder, kReopenAnimation);
  UpdateButtons(false);
}

// Pays an owed login for the server it is owed to, and answers true only when that login
// succeeded. A missing account or a failed login leaves m_bLoginOwed set, so a later call can try
// again.
bool CViewerDlg::LogInOwedSession(int index) {
  CReplonApp& app = ReplonApp();
  const ServerEntry* entry = app.GetServer(index);
  CH264Player* raw = RawEngine();
  if (!m_bLoginOwed || index != m_nRegainServer || entry == nullptr || raw == nullptr) return false;
  // An entry that is already logged in, or has no remote playback, cancels the debt.
  if (entry->loggedIn || !entry->remotePlayback) {
    m_bLoginOwed = false;
    return false;
  }
  std::string user, password;
  raw->GetUserAccount(user, password);
  if (user.empty()) return false;
  CServerLoginModel login(index, m_nInstance);
  if (login.OnOK(user, password) != CServerLoginModel::kLoggedIn) return false;
  if (InstanceSwitches* s = GetInstanceSwitches(m_nInstance)) {
    // A login that reports no channels leaves the earlier limit in place.
    if (login.ChannelCount() > 0) s->maxPlaybackChannels = login.ChannelCount();
  }
  m_bLoginOwed = false;
  m_bConnectionLost = false;
  EndLostNotice();
  UpdateButtons(Engine() != nullptr && Engine()->OpenChannelCount() > 0);
  return true;
}

// Seeks first and waits for it, so that playing continues from the lost picture. Time 0 is the
// range's begin and needs no seek; a range that was not playing is only positioned.
void CViewerDlg::ResumeLostRange() {
  IViewerEngine* e = Engine();
  if (e == nullptr) return;
  if (m_resume.time > 0) e->Seek(m_resume.time, TRUE);
  if (m_resume.playing) e->Play(-1, TRUE);
}

}  // namespace replon
