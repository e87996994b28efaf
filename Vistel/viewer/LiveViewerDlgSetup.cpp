// The viewer's side of the setup dialog: Config runs it, and its pages read
// and apply the general, OSD, POS, notification and sound settings here.
#include <algorithm>

#include "Vistel/live/LiveView.h"
#include "Vistel/model/InstanceLinks.h"
#include "Vistel/viewer/LiveViewerDlg.h"
#include "Vistel/viewer/QvScreenWnd.h"
#include "clientkit/platform/MessageBus.h"
#include "clientkit/platform/UiServices.h"
#include "clientkit/res/QvOsdFormat.h"

namespace vistel {

namespace ck = clientkit;

namespace {
// The 33 ms overlay and button tick (timer 1) rests while the dialog runs.
constexpr ck::UINT_PTR kTickTimer = 1;

// Black edges around light text, white around dark (luminance above 127).
ck::COLORREF EdgeColourFor(unsigned colour) {
  // The weights add up to 100, so the sum is the luminance times 100 and the limit 127 becomes
  // 12700. Red is in the low byte: pure red 0x0000FF gives 255 * 30 = 7650 and a white edge,
  // yellow 0x00FFFF gives 255 * 89 = 22695 and a black one.
  const unsigned lum = (colour & 0xFF) * 30 + ((colour >> 8) & 0xFF) * 59 + ((colour >> 16) & 0xFF) * 11;
  return lum > 12700 ? 0 : 0xFFFFFF;
}

template <typename Settings>
void SetLook(OverlayScene::Look& look, const Settings& s) {
  // A template because the OSD and POS settings are separate types with the same field names. The
  // edge colour is not among them; the OSD caller sets it afterwards.
  look.face = s.fontName;
  look.size = s.fontSize;
  look.autoSize = s.autoFontSize;
  look.bold = s.bold;
  look.edge = s.edge;
  look.colour = s.fontColor;
  look.background = s.backColor;
  look.opacity = s.backOpacity;
}

// A format object takes the look with the italic flag of its default record.
void SetFormat(ck::CQvOsdFormat& format, int record, const std::string& face, int size, int bold, int edge,
               int autoSize, unsigned colour, unsigned background, int opacity) {
  // The settings have no italic flag. If the record has no default format, the text is upright.
  const ck::OsdDefaultFormat* d = ck::CQvOsdFormat::GetDefaultOsdFormat(record);
  format.SetFont(face.c_str(), size, bold, d != nullptr ? d->bItalic : FALSE, edge, autoSize, nullptr);
  format.SetFontColor(colour);
  format.SetBackgroundColor(background);
  format.SetBackgroundOpacity(opacity);
}
}  // namespace

// Copies the model's settings into the pane, so it has to run again for each pane after the model
// changes.
void CLiveViewerDlg::PushOverlaySettings(CQvScreenModel& pane) {
  const ViewerOsd& osd = m_model.m_osd;
  SetLook(pane.m_osdLook, osd);
  pane.m_osdLook.edgeColour = EdgeColourFor(osd.fontColor);
  pane.m_osdEnable = osd.enable;
  pane.m_osdDate = osd.showDate;
  pane.m_osdTime = osd.showTime;
  pane.m_osdName = osd.showCameraName;
  pane.m_osdBitrate = osd.showBitrate;
  pane.m_osdDateFormat = osd.dateFormat;
  pane.m_osdTimeFormat = osd.timeFormat;
  SetLook(pane.m_posLook, m_model.m_pos);
  pane.m_display.enablePosOverlay = m_model.m_pos.enable;
  // Until notices have been loaded or applied, the pane keeps its own display defaults.
  if (m_model.m_bNoticesLoaded) {
    pane.m_display.showRecordingStatus = m_model.m_notices.showRecordingStatus;
    pane.m_display.showCameraEvent = m_model.m_notices.showCameraEvent;
    pane.m_display.showCountingResult = m_model.m_notices.showCountingResult;
  }
}

void CLiveViewerDlg::RunSetupDialog() {
  if (!m_runSetup || m_bSetupOpen) return;
  if (m_hwnd != 0) ck::KillTimer(m_hwnd, kTickTimer);
  // Set before the dialog runs, because the answer may arrive before m_runSetup returns. Setting
  // it afterwards would undo the reset in AfterSetupDialog and block every later opening.
  m_bSetupOpen = true;
  const bool opened = m_runSetup(
      *this, m_nInstance, [this](int answer, const ProfileRequest& changes) { AfterSetupDialog(answer, changes); });
  // A dialog that did not open is treated as cancelled, which clears the flag and restarts the
  // stopped tick.
  if (!opened) AfterSetupDialog(ck::IDCANCEL, ProfileRequest());
}

void CLiveViewerDlg::AfterSetupDialog(int answer, const ProfileRequest& changes) {
  m_bSetupOpen = false;
  // Only OK applies the sync setting and profile changes; the scan list and tick are restored for
  // any answer.
  if (answer == ck::IDOK) {
    if (CLiveView* engine = InstanceEngine(m_nInstance)) engine->SetVerticalSync(m_model.m_nSyncVideo);
    if (!changes.empty()) m_pCameras->OnProfileChange(changes);
  }
  m_pCameras->UpdateScanList();
  m_bTickIdle = false;
  if (m_hwnd != 0 && m_pScreen != nullptr) ck::SetTimer(m_hwnd, kTickTimer, m_timings.buttonsMs);
}

void CLiveViewerDlg::GetGeneralSettings(int& enableAudio, int& syncVideo) const {
  // The audio switch is static, shared by all viewers in the process, while video sync belongs to
  // this model.
  enableAudio = CLiveViewerModel::s_enableAudio.load();
  syncVideo = m_model.m_nSyncVideo;
}

void CLiveViewerDlg::ApplyGeneralSettings(int enableAudio, int syncVideo) {
  // Compared as on or off, so going from 1 to 2 sends no command.
  if ((enableAudio != 0) != (CLiveViewerModel::s_enableAudio.load() != 0)) m_pCameras->OnCommand(kCmdEnableAudio);
  m_model.m_nSyncVideo = syncVideo;
  // The audio value is read back after the command, so the store gets the state in force and not
  // the one requested.
  if (m_pSettings) m_pSettings->SaveGeneral(CLiveViewerModel::s_enableAudio.load(), syncVideo);
}

void CLiveViewerDlg::ApplyOsdSettings(const ViewerOsd& osd) {
  m_model.m_osd = osd;
  if (m_pSettings) m_pSettings->SaveOSD(osd);
  SetFormat(ck::CameraOsdFormat(), 4, osd.fontName, osd.fontSize, osd.bold, osd.edge, osd.autoFontSize, osd.fontColor,
            osd.backColor, osd.backOpacity);
  for (CQvScreenWnd* pane : {m_pScreen, m_pFullPane})
    if (pane != nullptr) PushOverlaySettings(pane->Model());
}

ViewerNotices CLiveViewerDlg::GetNotificationSettings() const {
  if (m_model.m_bNoticesLoaded) return m_model.m_notices;
  // Until a file or the setup dialog sets them: what the panes draw.
  const ScreenDisplaySettings shown;
  ViewerNotices n;
  n.showRecordingStatus = shown.showRecordingStatus;
  n.showCameraEvent = shown.showCameraEvent;
  n.showCountingResult = shown.showCountingResult;
  return n;
}

void CLiveViewerDlg::ApplyNotificationSettings(const ViewerNotices& notices) {
  m_model.m_notices = notices;
  // Set before the push below, which skips the notices while the flag is off.
  m_model.m_bNoticesLoaded = true;
  if (m_pSettings) m_pSettings->SaveNotices(notices);
  for (CQvScreenWnd* pane : {m_pScreen, m_pFullPane})
    if (pane != nullptr) PushOverlaySettings(pane->Model());
}

void CLiveViewerDlg::ApplyPosSettings(const ViewerPosLook& pos) {
  // The model comes first, as PushOverlaySettings reads the look from there.
  m_model.m_pos = pos;
  // The text format draws at the chosen size; the stored flag stays as given.
  SetFormat(ck::PosOsdFormat(), 5, pos.fontName, pos.fontSize, pos.bold, pos.edge, FALSE, pos.fontColor, pos.backColor,
            pos.backOpacity);
  for (CQvScreenWnd* pane : {m_pScreen, m_pFullPane})
    if (pane != nullptr) PushOverlaySettings(pane->Model());
}

void CLiveViewerDlg::GetSoundSettings(int& enabled, int& userFile, std::string& path) const {
  enabled = m_model.m_nSoundEnabled;
  // Any nonzero type is reported as 1, so a stored 5 reads as 1.
  userFile = m_model.m_nSoundFileType != 0 ? 1 : 0;
  path = m_model.m_strSoundFile;
}

void CLiveViewerDlg::ApplySoundSettings(int enabled, int userFile, const std::string& path) {
  m_model.m_nSoundEnabled = enabled;
  m_model.m_nSoundFileType = userFile != 0 ? 1 : 0;
  m_model.m_strSoundFile = path;
  // Saves the type already reduced to 0 or 1, so the store matches the model.
  if (m_pSettings) m_pSettings->SaveSound(enabled, m_model.m_nSoundFileType, path);
}

// False when there is no settings store as well as when saving fails.
bool CLiveViewerDlg::SaveMonitorDisplay() { return m_pSettings != nullptr && m_pSettings->SaveMonitorDisplay(); }

}  // namespace vistel
