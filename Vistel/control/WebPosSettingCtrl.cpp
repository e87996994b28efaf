/*
 * Runs one round of POS setup for a web page. The host passes the page URL and parameters first;
 * CreateControlWindow then derives host, web port and authorization from them and hands these to
 * the transfer object and the setup dialog. Script calls come in through Invoke, which runs
 * LoadPosSettingPage or LeavePage or reads and writes a property. The control owns the server and
 * the container and lends both to the dialog. After LeavePage they are gone for good, so a later
 * load ends at the "can not be connected" box.
 */
#include "Vistel/control/WebPosSettingCtrl.h"

#include <QApplication>

#include "Vistel/control/ControlText.h"
#include "Vistel/control/VistelApp.h"
#include "Vistel/model/RemoteServer.h"
#include "Vistel/pos/PosSetupModel.h"
#include "Vistel/pos/VideoTaggerContainer.h"
#include "Vistel/posui/PosConfigDlg.h"
#include "Vistel/posui/PosSetupDlg.h"
#include "clientkit/platform/Clock.h"
#include "clientkit/platform/UiServices.h"
#include "clientkit/res/QvTrans.h"
#include "clientkit/script/ObjectParam.h"

namespace vistel {

namespace ck = clientkit;

namespace {

constexpr char kNotConnected[] = "Live streaming server can not be connected";
constexpr char kLoadingFailed[] = "Loading file fail due to Network Error, Please try again!!";
constexpr char kUploadFailed[] = "Uploading file fail due to Network Error, Please try again!!";

// TranslateText rewrites its argument in place, so the literal is copied into a string first.
std::string Translated(const char* text) {
  std::string s = text;
  ck::QvTrans().TranslateText(s);
  return s;
}

}  // namespace

// The comma expression makes the registration the initializer of a local static, so it runs once
// per process, with the first control built.
CWebPosSettingCtrl::CWebPosSettingCtrl()
    : m_pServer(new CRemoteServer), m_pContainer(new CVideoTaggerContainer), m_pSetupDlg(new CPosSetupDlg) {
  // The device list's "Insert" and "Configure" open the device window; the
  // list lives below the windows and cannot name it itself.
  static const bool runnerSet = (SetPosDeviceDialogRunner(&RunPosConfigDlg), true);
  (void)runnerSet;
}

CWebPosSettingCtrl::~CWebPosSettingCtrl() {
  // The dialog holds raw pointers to the server and the container, so it goes before them. After
  // LeavePage both are null and the deletes do nothing.
  m_pSetupDlg.reset();
  delete m_pServer;
  delete m_pContainer;
}

void CWebPosSettingCtrl::SetEventSink(EventSink sink, void* ctx) {
  m_sink = sink;
  m_sinkCtx = ctx;
}

// The flag tells a URL that was never given from one given as empty text.
void CWebPosSettingCtrl::SetPageUrl(const std::string& url) {
  m_strPageUrl = url;
  m_bHasPageUrl = true;
}

// Names are matched case-sensitively, and false means the name is unknown or the port text was
// refused by the parser.
bool CWebPosSettingCtrl::SetObjectParam(const std::string& name, const std::string& value) {
  if (name == "Port") return ck::ParseLongParam(value, m_nPort);
  if (name == "UserName") m_strUserName = value;
  else if (name == "Password") m_strPassword = value;
  else if (name == "Language") m_strLanguage = value;
  else return false;
  return true;
}

// The names are those SetObjectParam takes, so a saved list can be fed back; the password then
// comes back empty.
std::vector<std::pair<std::string, std::string>> CWebPosSettingCtrl::SaveObjectParams() const {
  // The password is only read: a saved page never holds it.
  return {
      {"Port", std::to_string(m_nPort)}, {"UserName", m_strUserName}, {"Password", ""}, {"Language", m_strLanguage}};
}

void CWebPosSettingCtrl::Error(const char* text) {
  ck::Ui().MessageBox(0, Translated(text), Translated("Error"), ck::MB_OK | ck::MB_ICONERROR);
}

// Both sizes are ignored and the result is 0 in every case. A missing or unusable page URL shows a
// box but does not stop the setup, which goes on with the host and port members as they stand.
int CWebPosSettingCtrl::CreateControlWindow(int, int) {
  if (!m_bHasPageUrl || !GetHostFromPageUrl(m_strPageUrl, m_strHost, m_nWebPort)) Error("Fail to get host name.");
  m_szAppDataPath = CVistelApp::GetAppDataPath();
  // Computed once from the name and password of this moment; a later property change does not
  // renew it in the transfer object.
  m_szAuthorization = MakePosAuthorization(m_strUserName, m_strPassword);
  m_transfer.SetServer(m_strHost, m_nWebPort);
  m_transfer.SetAuthorization(m_szAuthorization);
  m_transfer.SetAppDataPath(m_szAppDataPath);
  // The dialog gets the streaming port (5150 by default), while the transfers above use the web
  // port (80 by default).
  m_pSetupDlg->SetLoginInfo(m_strHost, static_cast<int>(m_nPort), m_strUserName, m_strPassword);
  CVistelApp::SetLanguage(static_cast<WORD>(LanguageIdOf(m_strLanguage)));
  return 0;
}

// A refused login or a failed download ends the call without an event. Once the dialog has run,
// cancelling it or failing the upload still leads to the logout and "ReloadPage".
void CWebPosSettingCtrl::LoadPosSettingPage() {
  if (m_pServer == nullptr) {
    ck::Ui().MessageBox(0, Translated(kNotConnected), "", ck::MB_OK);
    return;
  }
  m_pServer->m_strName = "Sen-Trio";
  m_pServer->m_strAddress = m_strHost.c_str();
  m_pServer->m_nPort = static_cast<int>(m_nPort);
  m_pServer->m_strUrl = ("zylo://" + m_strHost + "/").c_str();
  m_pServer->m_strUserName = m_strUserName.c_str();
  m_pServer->m_strPassword = m_strPassword.c_str();
  m_pServer->m_bSavePassword = 0;
  m_pServer->m_bAutoLogin = 0;
  const bool hasApp = QApplication::instance() != nullptr;
  // Override cursors stack in Qt, so the set and the restore must pair; testing hasApp for both
  // keeps them paired.
  if (hasApp) QApplication::setOverrideCursor(Qt::WaitCursor);
  const int login = m_pServer->Login(m_strUserName.c_str(), m_strPassword.c_str(), nullptr, 0);
  if (hasApp) QApplication::restoreOverrideCursor();
  if (login != 0) {
    ck::Ui().MessageBox(0, Translated(kNotConnected), "", ck::MB_OK);
    return;
  }
  m_pSetupDlg->SetServer(m_pServer);
  m_pSetupDlg->SetContainer(m_pContainer);
  m_transfer.CreatePosFolder();
  if (!m_transfer.DownloadPosSettings()) {
    Error(kLoadingFailed);
    return;
  }
  if (m_pSetupDlg->DoModal() == ck::IDOK) {
    m_transfer.SetTransactionId(ck::timeGetTime());
    // The order matters: the commit runs only after a successful upload, and the device list goes
    // out only after the commit.
    if (m_transfer.UploadPosSetting() && m_transfer.CommitPosSettings()) SendPosSettings();
    else Error(kUploadFailed);
  }
  m_pServer->Logout();
  Fire(WebPosSettingEventDispid::ReloadPage);
}

bool CWebPosSettingCtrl::SendPosSettings() {
  if (m_pServer == nullptr || m_pContainer == nullptr) return false;
  return m_pServer->SetPosSettings(CollectPosSettings(*m_pContainer));
}

// The nulls left here are what LoadPosSettingPage and SendPosSettings test, and they make a second
// call harmless.
void CWebPosSettingCtrl::LeavePage() {
  delete m_pServer;
  m_pServer = nullptr;
  delete m_pContainer;
  m_pContainer = nullptr;
  m_pSetupDlg->SetServer(nullptr);
  m_pSetupDlg->SetContainer(nullptr);
}

// The event's name is looked up by its id; an id missing from the table fires nothing.
void CWebPosSettingCtrl::Fire(int dispid) {
  if (m_sink == nullptr) return;
  for (const EventMember& e : WebPosSettingEvents())
    if (e.dispid == dispid) m_sink(dispid, e.name, {}, m_sinkCtx);
}

bool CWebPosSettingCtrl::DoVerb(const std::string&, std::string& error) {
  error = "unknown verb";
  return false;
}

bool CWebPosSettingCtrl::Invoke(const DispMember& m, bool put, const std::vector<CtlValue>& args, CtlValue& result,
                                std::string& error) {
  result = CtlValue();
  // This check comes before args[0] is read by the puts below.
  if (!clientkit::CheckInvokeArgs(m, put, args, error)) return false;
  if (m.kind == MemberKind::kMethod) {
    if (m.dispid == WebPosSettingDispid::LoadPosSettingPage) LoadPosSettingPage();
    else if (m.dispid == WebPosSettingDispid::LeavePage) LeavePage();
    return true;
  }
  // Stays null for Port, which has set its result already; the three text properties share the
  // code after the switch.
  std::string* text = nullptr;
  switch (m.dispid) {
    case WebPosSettingDispid::Port:
      if (put) m_nPort = args[0].n;
      result = CtlValue::Long(m_nPort);
      break;
    case WebPosSettingDispid::UserName: text = &m_strUserName; break;
    case WebPosSettingDispid::Password: text = &m_strPassword; break;
    case WebPosSettingDispid::Language: text = &m_strLanguage; break;
    default: error = "not a property"; return false;
  }
  if (text != nullptr) {
    if (put) *text = args[0].s;
    result = CtlValue::String(*text);
  }
  // A put answers with an empty value, so the result filled in above is dropped.
  if (put) {
    result = CtlValue();
    m_bModified = true;
  }
  return true;
}

}  // namespace vistel
