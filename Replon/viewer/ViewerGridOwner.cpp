#include "Replon/viewer/ViewerGridOwner.h"

#include <QDialog>

#include "Replon/control/ReplonApp.h"
#include "Replon/control/ViewerSettings.h"
#include "Replon/viewer/FullScreenWnd.h"
#include "Replon/viewer/OsdStatistics.h"
#include "Replon/viewer/RgnDefineDlg.h"
#include "Replon/viewer/ViewerDlg.h"
#include "Replon/viewer/ViewerGridSeam.h"

namespace replon {

void CViewerGridOwner::RefreshOsd(const ViewerSettings& v) {
  GridOsdSwitches sw;
  sw.enabled = v.osd.enabled;
  sw.showDate = v.osd.showDate;
  sw.dateFormat = static_cast<int>(v.osd.dateFormat);
  sw.showTime = v.osd.showTime;
  sw.timeFormat = static_cast<int>(v.osd.timeFormat);
  sw.showCameraNumber = v.osd.showCameraNumber;
  sw.showCameraName = v.osd.showCameraName;
  sw.translucent = v.osd.translucent;
  sw.posEnabled = v.pos.enabled;
  sw.posTranslucent = v.pos.translucent;
  sw.language = static_cast<UINT>(ReplonApp().GetLanguage()) & 0x3ff;
  std::lock_guard<std::mutex> lock(m_lock);
  m_osd = sw;
}

int CViewerGridOwner::FisheyeFlag(int channel) { return m_viewer.FisheyeFlag(channel); }

bool CViewerGridOwner::IsSearchMode() { return m_viewer.SearchMode() != 0; }

void CViewerGridOwner::SetViewButton(const std::string& name, bool pressed) {
  m_viewer.Buttons().SetButtonChecked(name, pressed ? 1 : 0);
}

int CViewerGridOwner::AskRegionAction(int x, int y) {
  IViewerGrid* grid = m_viewer.Grid();
  QWidget* where = grid != nullptr ? grid->Widget() : nullptr;
  const QPoint at = where != nullptr ? where->mapToGlobal(QPoint(x, y)) : QPoint(x, y);
  CRgnDefineDlg dialog(m_viewer.Window());
  dialog.SetPoint(at.x(), at.y());
  if (dialog.exec() != QDialog::Accepted) return 0;
  return dialog.m_bSelect ? 1 : 2;
}

void CViewerGridOwner::LeaveFullScreen() {
  if (CViewerFullScreen* fs = m_viewer.FullScreen()) {
    fs->m_bFullScreen = 0;
    fs->SetFullScreen(0);
  }
}

void CViewerGridOwner::OnGridCommand(int id) { m_viewer.OnGridCommand(id); }

GridOsdSwitches CViewerGridOwner::OsdSwitches() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_osd;
}

bool CViewerGridOwner::CameraStats(int index, GridCameraStats& out) {
  ChannelStatistics s;
  const CQvOSD* osd = m_viewer.Osd();
  if (osd == nullptr || !osd->Read(index, s)) return false;
  out.name = s.description;
  out.width = s.first;
  out.height = s.second;
  out.frameRate = s.framesPerSecond;
  out.timeValid = s.frameTime.GetStatus() == ::CDateTime::valid && s.frameTime.GetYear() > 1970;
  if (out.timeValid) {
    out.time = tm{};
    out.time.tm_year = s.frameTime.GetYear() - 1900;
    out.time.tm_mon = s.frameTime.GetMonth() - 1;
    out.time.tm_mday = s.frameTime.GetDay();
    out.time.tm_hour = s.frameTime.GetHour();
    out.time.tm_min = s.frameTime.GetMinute();
    out.time.tm_sec = s.frameTime.GetSecond();
    out.time.tm_wday = s.frameTime.GetDayOfWeek() - 1;
    out.time.tm_yday = s.frameTime.GetDayOfYear() - 1;
  }
  return true;
}

}  // namespace replon

namespace replon {

void CViewerDlg::OnGridCommand(int id) {
  Record("OnGridCommand " + std::to_string(id));
  if (id == kCmdToggleFullscreen && m_pFullScreen) m_pFullScreen->OnToggleFullScreen();
}

}  // namespace replon
