/*
 * Answers the video grids on two sides. On the user-interface thread, RefreshOsd and SetPosRecords
 * build complete copies first and swap them in under m_lock, while the menu, button and region
 * methods pass the grid's wishes on to the viewer dialog. The overlay pass takes its data out
 * through OsdSwitches, CameraStats and PosText, which hold the same lock while they read those
 * copies. CameraStats gives a camera slot's POS device, the kind of number PosText looks its
 * records up by.
 */
#include "Replon/viewer/ViewerGridOwner.h"

#include <QDialog>
#include <algorithm>

#include "Replon/app/ReplonApp.h"
#include "Replon/app/ViewerSettings.h"
#include "Replon/search/PosSearchRules.h"
#include "Replon/viewer/FullScreenWnd.h"
#include "Replon/viewer/OsdStatistics.h"
#include "Replon/viewer/RgnDefineDlg.h"
#include "Replon/viewer/ViewerCommands.h"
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
  // Only the low ten bits are kept, which hold the primary language in a Windows language
  // identifier: 0x0409 and 0x0809 both give 9.
  sw.language = static_cast<UINT>(ReplonApp().GetLanguage()) & 0x3ff;
  CMutexLock lock(m_lock);
  m_osd = sw;
}

// Prepares the lookup tables before taking the lock, then replaces records, display rules and slot
// devices together, so that a reader never meets new records with old tables.
void CViewerGridOwner::SetPosRecords(std::vector<PosRecordItem> records) {
  std::map<int, PosDisplay> display;
  for (const clientkit::EPOS_Setting& s : ReplonApp().PosSettings()) {
    PosDisplay d;
    // A time-out that is switched off or not positive becomes 0, which PosText reads as no limit;
    // the period on the next line is kept at 1 or more.
    d.timeoutSeconds = s.bDisplayTimeout && s.DisplayTimeout > 0 ? s.DisplayTimeout : 0;
    d.period = s.ScrollDelayTime > 0 ? s.ScrollDelayTime : 1;
    display[static_cast<int>(s.PosId)] = d;
  }
  int devices[64] = {};
  for (const PosRecordItem& r : records) {
    const uint64_t cameras = PosCameraMask(r.cameraIds);
    for (int slot = 0; slot < 64; ++slot) {
      // The first record naming a slot wins, and 0 marks a slot without a device. With cameras 0
      // and 2 in the mask, posId 3 takes slots 0 and 2; a later record of posId 5 for slot 2
      // changes nothing.
      if (devices[slot] == 0 && (cameras >> slot & 1)) devices[slot] = r.posId;
    }
  }
  CMutexLock lock(m_lock);
  m_posRecords = std::move(records);
  m_posDisplay = std::move(display);
  std::copy(devices, devices + 64, m_posDevice);
}

bool CViewerGridOwner::HasPosData() {
  CMutexLock lock(m_lock);
  return !m_posRecords.empty();
}

bool CViewerGridOwner::PosText(int device, const tm& time, GridPosText& out) {
  if (device == 0) return false;
  // The tm structure counts years from 1900 and months from 0, hence the two corrections.
  const ::CDateTime at(time.tm_year + 1900, time.tm_mon + 1, time.tm_mday, time.tm_hour, time.tm_min, time.tm_sec);
  if (at.GetStatus() != ::CDateTime::valid) return false;  // a camera without frame times yet
  CMutexLock lock(m_lock);
  const PosRecordItem* latest = nullptr;
  for (const PosRecordItem& r : m_posRecords) {
    // The whole list is searched, so the records need no order; of several with the same time the
    // first one stays.
    if (r.posId == device && r.time <= at && (latest == nullptr || latest->time < r.time)) latest = &r;
  }
  if (latest == nullptr) return false;
  const long long elapsed = (at - latest->time).GetTotalSeconds();
  auto d = m_posDisplay.find(device);
  const PosDisplay display = d != m_posDisplay.end() ? d->second : PosDisplay();
  // The last second still counts: with a time-out of 10 the text shows at 10 elapsed seconds and
  // is gone at 11.
  if (display.timeoutSeconds > 0 && elapsed > display.timeoutSeconds) return false;
  out = GridPosText();
  out.text = latest->description;
  out.codePage = latest->codePage;
  out.lineCount = 1;
  // Lines are counted by their separators, so two texts joined by one line break give 2 and an
  // empty text gives 1.
  for (size_t pos = 0; (pos = out.text.find("\r\n", pos)) != std::string::npos; pos += 2) ++out.lineCount;
  out.period = display.period;
  out.elapsedSeconds = static_cast<int>(elapsed);
  return true;
}

int CViewerGridOwner::FisheyeFlag(int channel) { return m_viewer.FisheyeFlag(channel); }

bool CViewerGridOwner::IsSearchMode() { return m_viewer.SearchMode() != 0; }

void CViewerGridOwner::SetViewButton(const std::string& name, bool pressed) {
  m_viewer.Buttons().SetButtonChecked(name, pressed ? 1 : 0);
}

// Answers 0 when the dialog is cancelled, 1 when m_bSelect is set on acceptance and 2 otherwise.
// The point is in the grid widget's coordinates and is mapped to the screen to place the dialog.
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

void CViewerGridOwner::MenuItemState(int channel, GridMenuItem& item) {
  const ScreenMenuItem state = m_viewer.ScreenMenuState(item.id, channel);
  item.enabled = state.enabled;
  item.checked = state.checked;
  // An empty text leaves the caption that the entry came with.
  if (!state.text.empty()) item.text = state.text;
}

void CViewerGridOwner::StartSearchDrawing() {
  const ViewerDialogs& dialogs = GetViewerDialogs();
  if (dialogs.searchToolDrawRegion) dialogs.searchToolDrawRegion(m_viewer, 1);
}

GridOsdSwitches CViewerGridOwner::OsdSwitches() {
  CMutexLock lock(m_lock);
  return m_osd;
}

// Answers false and leaves out untouched when there are no statistics for the index.
bool CViewerGridOwner::CameraStats(int index, GridCameraStats& out) {
  ChannelStatistics s;
  const CQvOSD* osd = m_viewer.Osd();
  if (osd == nullptr || !osd->Read(index, s)) return false;
  out.name = s.description;
  out.width = s.first;
  out.height = s.second;
  out.frameRate = s.framesPerSecond;
  {
    CMutexLock lock(m_lock);
    out.posDevice = index >= 0 && index < 64 ? m_posDevice[index] : 0;
  }
  // A valid date up to the end of 1970 also counts as no time, so out.time is filled only together
  // with timeValid.
  out.timeValid = s.frameTime.GetStatus() == ::CDateTime::valid && s.frameTime.GetYear() > 1970;
  if (out.timeValid) {
    out.time = s.frameTime.AsTm();
  }
  return true;
}

}  // namespace replon

namespace replon {

void CViewerDlg::OnGridCommand(int id) {
  Record("OnGridCommand " + std::to_string(id));
  ScreenMenuCommand(id);
}

}  // namespace replon
