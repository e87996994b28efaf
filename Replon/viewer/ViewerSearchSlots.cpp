#include "Replon/viewer/ViewerSearchSlots.h"

#include "Replon/app/InstanceTables.h"
#include "Replon/app/ReplonApp.h"
#include "Replon/search/DateTimeSearchDlg.h"
#include "Replon/viewer/LoginDlg.h"
#include "Replon/viewer/QvScreenWnd.h"
#include "Replon/viewer/ServerLogin.h"
#include "Replon/viewer/ViewerCommands.h"
#include "Replon/viewer/ViewerDlg.h"
#include "clientkit/platform/UiServices.h"

namespace replon {

namespace ck = clientkit;

namespace {

CH264Player* InstanceEngine(int instance) {
  if (instance < 0 || static_cast<size_t>(instance) >= g_ViewerEngines.size()) return nullptr;
  return g_ViewerEngines[static_cast<size_t>(instance)];
}

// The accounts known without asking: a session the viewer owes, then the
// saved password. ask: a refused saved password is told.
bool LoginKnown(CViewerDlg& viewer, int instance, int index, bool ask) {
  ServerEntry* e = ReplonApp().GetServer(index);
  if (e == nullptr) return false;
  if (viewer.LogInOwedSession(index)) return true;
  if (!e->savePassword) return false;
  CServerLoginModel login(index, instance);
  if (login.OnOK(e->user, e->password) == CServerLoginModel::kLoggedIn) {
    InstanceSwitches* switches = GetInstanceSwitches(instance);
    if (switches != nullptr && login.ChannelCount() > 0) switches->maxPlaybackChannels = login.ChannelCount();
    return true;
  }
  if (ask && !login.Message().empty()) {
    ck::Ui().MessageBox(viewer.Hwnd(), login.Message(), login.Caption(), ck::MB_OK | ck::MB_ICONERROR);
  }
  return false;
}

// The known accounts first, then the login dialog.
bool LoginEntry(CViewerDlg& viewer, int instance, int index) {
  if (LoginKnown(viewer, instance, index, true)) return true;
  InstanceSwitches* switches = GetInstanceSwitches(instance);
  CLoginDlg dialog(index, instance, viewer.Window());
  if (dialog.DoModal() != ck::IDOK) return false;
  if (switches != nullptr && dialog.ChannelCount() > 0) switches->maxPlaybackChannels = dialog.ChannelCount();
  return true;
}

DateTimeSearchServices ServicesFor(CViewerDlg& viewer, int instance) {
  CReplonApp& app = ReplonApp();
  DateTimeSearchServices s;
  s.serverCount = [&app] { return app.GetServerCount(); };
  s.server = [&app](int i) { return app.GetServer(i); };
  s.currentIndex = [&app] { return app.GetCurrentServerIndex(); };
  s.setCurrentIndex = [&app](int i) { app.SetCurrentServerIndex(i); };
  s.login = [&viewer, instance](int i) { return LoginEntry(viewer, instance, i); };
  s.quietLogin = [&viewer, instance](int i) { return LoginKnown(viewer, instance, i, false); };
  s.channelLimit = [instance] {
    const InstanceSwitches* sw = GetInstanceSwitches(instance);
    return sw != nullptr && sw->maxPlaybackChannels > 0 ? sw->maxPlaybackChannels : 16;
  };
  s.loginTimeout = [&app] {
    int minutes = 0;
    return app.GetLoginTimeout(minutes) ? minutes : 0;
  };
  s.cameraChannel = [&app](int position) { return app.GetCameraChannel(position); };
  s.viewerBrowseMode = [&viewer] { return viewer.SearchMode() == 0; };
  s.viewerEvent = [&viewer](UINT msg, WPARAM kind) { return viewer.OnMessage(msg, kind, 0); };
  s.checkLocalRecordFolder = [&app](const std::string& folder) { return app.CheckLocalRecordFolder(folder); };
  s.setLocalRecord = [&app](int flag) { app.m_bLocalRecord = flag; };
  s.localRecord = [&app] { return app.m_bLocalRecord != 0; };
  s.localIndex = &app.RecordDb();
  s.viewerEngine = InstanceEngine(instance);
  s.memory = &viewer.SearchMemory();
  return s;
}

int RunDateTimeSearch(CViewerDlg& viewer, int instance, bool recordDisplay, DateTimeChoice& choice) {
  CDateTimeSearchDlg dialog(ServicesFor(viewer, instance), viewer.Window(), viewer.Hwnd());
  dialog.SetInstance(instance);
  dialog.SetCalendarView(recordDisplay);
  if (dialog.DoModal() != ck::IDOK) return ck::IDCANCEL;
  choice.begin = dialog.GetRangeStart();
  choice.end = dialog.GetRangeEnd();
  choice.cameraMask = dialog.GetCameraMask();
  return ck::IDOK;
}

// Bit n: detector type n, by the instance's switches under its
// intelligent-search switch.
unsigned AllowedDetectors(int instance) {
  const InstanceSwitches* s = GetInstanceSwitches(instance);
  if (s == nullptr || !s->intelligentSearch) return 0;
  const int on[5] = {s->generalMotion, s->foreignObject, s->missingObject, s->focusLost, s->cameraOcclusion};
  unsigned mask = 0;
  for (int type = 0; type < 5; ++type) {
    if (on[type]) mask |= 1u << type;
  }
  return mask;
}

void ShowSearchTool(CViewerDlg& viewer, bool shown) {
  CInteSearchDlg* tool = viewer.SearchTool();
  if (tool == nullptr) return;
  if (!shown) {
    tool->SetActive(false);
    tool->hide();
    return;
  }
  tool->SetEngine(InstanceEngine(viewer.InstanceIndex()));
  tool->SetAllowedDetectors(AllowedDetectors(viewer.InstanceIndex()));
  tool->SetActive(true);
  tool->show();
}

}  // namespace

void AddSearchSlots(ViewerDialogs& d) {
  d.dateTimeSearch = RunDateTimeSearch;
  d.showSearchTool = ShowSearchTool;
  // The tool's controls exist from its first show on.
  d.searchToolDrawRegion = [](CViewerDlg& viewer, int on) {
    CInteSearchDlg* tool = viewer.SearchTool();
    if (tool != nullptr && tool->DrawRegion() != nullptr) tool->SetDrawRegion(on != 0);
  };
  d.resetSearchDetectors = [](CViewerDlg& viewer) {
    CInteSearchDlg* tool = viewer.SearchTool();
    if (tool != nullptr && tool->Results() != nullptr) tool->ResetDetectors();
  };
}

void CGridSearchCanvas::SetRegionDrawing(int draw, int kind) {
  // The tool's kind 0 (zones) is the window's region mode.
  m_grid.SetRegionDrawing(draw, kind == 0 ? 1 : 0);
}

int CGridSearchCanvas::GetRegionRects(std::vector<DetectRect>& out) const {
  std::vector<RECT> rects;
  m_grid.GetRegionRectsInPicture(rects);
  out.clear();
  for (const RECT& r : rects) out.push_back(DetectRect{r.left, r.top, r.right, r.bottom});
  return static_cast<int>(out.size());
}

void CGridSearchCanvas::SetRegionRects(const std::vector<DetectRect>& rects) {
  std::vector<RECT> in;
  for (const DetectRect& r : rects) in.push_back(RECT{r.left, r.top, r.right, r.bottom});
  m_grid.SetRegionRects(in.data(), static_cast<int>(in.size()));
}

void CGridSearchCanvas::GetDrawRect(DetectRect& rect) const {
  RECT r;
  m_grid.GetDrawRect(r);
  const POINT at = m_grid.Model().PictureOffset();
  rect = DetectRect{r.left - at.x, r.top - at.y, r.right - at.x, r.bottom - at.y};
  if (rect.Empty()) rect = DetectRect();
}

void CGridSearchCanvas::SetDrawRect(const DetectRect& rect) {
  if (rect.Empty()) {
    m_grid.SetDrawRect(RECT{0, 0, 0, 0});
    return;
  }
  const POINT at = m_grid.Model().PictureOffset();
  m_grid.SetDrawRect(RECT{rect.left + at.x, rect.top + at.y, rect.right + at.x, rect.bottom + at.y});
}

void CGridSearchCanvas::ClearRegion() { m_grid.ClearRegion(); }

void CGridSearchCanvas::ClearDrawRect() { m_grid.ClearDrawRect(); }

void CGridSearchCanvas::EnableRegionEditing(bool on) { m_grid.setEnabled(on); }

bool CGridSearchCanvas::RegionEditingEnabled() const { return m_grid.isEnabled(); }

int CGridSearchCanvas::ClientWidth() const { return m_grid.width(); }

int CGridSearchCanvas::ClientHeight() const { return m_grid.height(); }

void CGridSearchCanvas::Repaint() { m_grid.Repaint(); }

}  // namespace replon
