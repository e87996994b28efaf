/*
 * Holds the setup pages and runs them through one modal session. The constructor makes the fixed
 * pages without creating them, which leaves room for the setters before the dialog shows.
 * OnInitDialog then creates the pages and gives tabs to those the feature switches allow. OK and
 * Cancel walk the tab control, not the page members, so a page without a tab hears of neither.
 */
#include "Vistel/setup/SetupDlg.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "Vistel/model/ModelText.h"
#include "clientkit/res/QvTrans.h"
#include "clientkit/platform/UiServices.h"

namespace vistel {

namespace ck = clientkit;

CSetupDlg::CSetupDlg(CLiveViewerDlg* owner, QWidget* parent)
    : CToolTipDialog(parent),
      m_pOwner(owner),
      m_pGeneral(std::make_unique<CGeneralPage>()),
      m_pOsd(std::make_unique<COsdDlg>()),
      m_pMonitor(std::make_unique<CMonitorPage>()),
      m_pNotification(std::make_unique<CNotificationPage>()),
      m_pPos(std::make_unique<CPOSPage>()),
      m_pSound(std::make_unique<CSoundDlg>()) {
  setWindowTitle(QStringLiteral("LiveView Setting"));
  // Mirrored for a right-to-left user interface language.
  if (clientkit::QvTrans().IsRightToLeft()) setLayoutDirection(Qt::RightToLeft);
  auto* top = new QVBoxLayout(this);
  m_pTabs = new ck::CTabCtrlEx(this);
  m_pTabs->setObjectName(QStringLiteral("1032"));
  m_pTabs->setMinimumSize(420, 360);
  top->addWidget(m_pTabs, 1);
  auto* buttons = new QDialogButtonBox(this);
  m_pOk = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  m_pOk->setObjectName(QStringLiteral("1044"));
  m_pCancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
  m_pCancel->setObjectName(QStringLiteral("2"));
  connect(buttons, &QDialogButtonBox::accepted, this, &CSetupDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CSetupDlg::reject);
  top->addWidget(buttons);
}

// The pages are members and go before the base class deletes its Qt children, the tab control
// among them, so the control outlives them and must let go first.
CSetupDlg::~CSetupDlg() {
  // The tab control hands the pages back before they go.
  if (m_pTabs != nullptr) m_pTabs->DestroyTabs();
}

// A factory for any other tab is dropped silently. The factories are called in OnInitDialog, so
// one set later has no effect on the dialog already shown.
void CSetupDlg::SetPageFactory(Tab tab, PageFactory factory) {
  if (tab == kCameraTab || tab == kJoystickTab) m_factories[tab] = std::move(factory);
}

int CSetupDlg::DoModal() { return exec() == QDialog::Accepted ? ck::IDOK : ck::IDCANCEL; }

ck::CTabPageEx* CSetupDlg::GetPage(Tab tab) const {
  switch (tab) {
    case kGeneralTab: return m_pGeneral.get();
    case kCameraTab: return m_pCamera.get();
    case kOsdTab: return m_pOsd.get();
    case kMonitorTab: return m_pMonitor.get();
    case kNotificationTab: return m_pNotification.get();
    case kJoystickTab: return m_pJoystick.get();
    default: return nullptr;
  }
}

BOOL CSetupDlg::OnInitDialog() {
  CToolTipDialog::OnInitDialog();
  // A factory may be unset or return null; both give an empty page, so m_pCamera and m_pJoystick
  // are never null after this point.
  auto made = [this](Tab tab) -> std::unique_ptr<ck::CTabPageEx> {
    ck::CTabPageEx* page = m_factories[tab] ? m_factories[tab](*this) : nullptr;
    return std::unique_ptr<ck::CTabPageEx>(page != nullptr ? page : new ck::CTabPageEx);
  };
  // Each page reads its values as it is created.
  m_pMonitor->SetInstance(m_nInstance);
  m_pMonitor->SetOwner(m_pOwner);
  m_pMonitor->SetMaxMonitors(m_features.maxMonitors);
  m_pMonitor->Create(this);
  m_pGeneral->SetOwner(m_pOwner);
  m_pGeneral->Create(this);
  m_pCamera = made(kCameraTab);
  m_pCamera->Create(this);
  m_pOsd->SetOwner(m_pOwner);
  m_pOsd->Create(this);
  m_pNotification->SetOwner(m_pOwner);
  m_pNotification->SetFeatures(m_features);
  m_pNotification->Create(this);
  m_pPos->SetOwner(m_pOwner);
  m_pPos->Create(this);
  m_pPos->hide();
  m_pJoystick = made(kJoystickTab);
  m_pJoystick->Create(this);

  // The pages exist whether their tab shows or not. A switch that is off only hides the page and
  // keeps it out of the tab control, and so out of OK and Cancel.
  const SetupFeatures& f = m_features;
  const struct {
    Tab tab;
    UINT id;
    const char* english;
    bool shown;
  } tabs[] = {
      {kGeneralTab, 33990, "General", true},
      {kCameraTab, 33970, "Camera", f.cameraPage != 0},
      {kOsdTab, 32930, "OSD", f.osd == 1},
      {kMonitorTab, 33971, "Monitor Display", true},
      // The e-map pop-up alone has no box worth a tab.
      {kNotificationTab, 33969, "Notification",
       f.recordingStatus != 0 || f.cameraEvent != 0 || f.countingResult != 0 || f.systemEventPopup != 0},
      {kJoystickTab, 33947, "Joystick", f.joystick != 0},
  };
  // Positions count only the tabs that show, so they can differ from the Tab values. With
  // cameraPage 0 and the other switches at their defaults, OSD is at position 1 though kOsdTab is
  // 2. Use the tab control's GetPage for a position and this class's GetPage for a Tab.
  int position = 0;
  for (const auto& t : tabs) {
    ck::CTabPageEx* page = GetPage(t.tab);
    if (!t.shown) {
      page->hide();
      continue;
    }
    m_pTabs->AddTab(" " + ModelString(t.id, t.english) + " ", position, page);
    ++position;
  }
  // The window took its size before the tabs came: it grows to show them
  // all, the last one too.
  m_pTabs->updateGeometry();
  // Activating the layout makes sizeHint count the tabs just added. expandedTo takes the larger
  // width and height, so the window never shrinks here.
  if (layout() != nullptr) layout()->activate();
  resize(size().expandedTo(sizeHint()));
  return TRUE;
}

// The check comes before the first OnOK, so a refusal leaves the dialog open with no page applied.
// OnOK returns nothing and cannot hold the dialog open.
void CSetupDlg::accept() {
  const int active = m_pTabs->GetActiveTab();
  if (ck::CTabPageEx* page = m_pTabs->GetPage(active))
    if (!page->UpdateData(TRUE)) return;
  for (int i = 0; i < m_pTabs->GetPageCount(); ++i)
    if (ck::CTabPageEx* page = m_pTabs->GetPage(i)) page->OnOK();
  QDialog::accept();
}

void CSetupDlg::reject() {
  for (int i = 0; i < m_pTabs->GetPageCount(); ++i)
    if (ck::CTabPageEx* page = m_pTabs->GetPage(i)) page->OnCancel();
  QDialog::reject();
}

}  // namespace vistel
