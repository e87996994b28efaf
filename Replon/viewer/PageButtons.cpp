/*
 * Turns the engine's state, the user's rights and the master volume into button events, slider
 * positions and status texts for the page. UpdateButtons sets the broad state when a recording
 * opens or closes, and TickButtons then refines it from the running engine. Slider moves travel
 * the other way through OnSliderRequest, which seeks in the engine or sets the volume. Outgoing
 * events pass through the sinks, so these should be set before the first update.
 */
#include "Replon/viewer/PageButtons.h"

#include <cstdio>

#include "Replon/app/Privilege.h"
#include "Replon/app/VolumeOutMaster.h"
#include "Replon/viewer/StatusWnd.h"
#include "Replon/viewer/ViewerEngine.h"
#include "Replon/viewer/ViewerText.h"

namespace replon {

namespace ck = clientkit;
using ck::ButtonStatus;

namespace {

// UpdateButtons switches these together by whether a recording is loaded; TickButtons afterwards
// decides each by play state.
const char* const kTransport[] = {"BUTTON_PLAY",        "BUTTON_REVERSE_PLAY", "BUTTON_PAUSE",   "BUTTON_STOP",
                                  "BUTTON_STEPFORWARD", "BUTTON_STEPBACKWARD", "BUTTON_NEXT",    "BUTTON_PREVIOUS",
                                  "BUTTON_SPEEDUP",     "BUTTON_SPEEDDOWN",    "BUTTON_ZOOMOUT", "BUTTON_ZOOMIN",
                                  "BUTTON_CUEIN",       "BUTTON_CUEOUT"};

// The order matters: UpdateViewButtons indexes the grids by layout number minus 2.
const char* const kViewButtons[] = {"BUTTON_VIEW1x1", "BUTTON_VIEW2x2", "BUTTON_VIEW3x3", "BUTTON_VIEW4x4",
                                    "BUTTON_VIEW_ACTUAL"};

// True if at least one of the ids is granted.
bool Any(int serverType, uint64_t mask, std::initializer_list<int> ids) {
  for (int id : ids) {
    if (HasPrivilegeOfType(serverType, mask, id)) return true;
  }
  return false;
}

// Plain function for the controller's callback; self is the pointer InitVolume registered.
void VolumeNotice(int volume, void* self) { static_cast<CPageButtons*>(self)->OnVolumeChanged(volume); }

std::string Clock(const char* prefix, const ck::CDateTime& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%s%02d:%02d:%02d", prefix, t.GetHour(), t.GetMinute(), t.GetSecond());
  return text;
}

}  // namespace

const std::vector<std::string>& PageButtonNames() {
  static const std::vector<std::string> kNames = {
      "BUTTON_POWER",         "BUTTON_MINIMIZE",    "BUTTON_PLAY",        "BUTTON_REVERSE_PLAY",
      "BUTTON_PAUSE",         "BUTTON_STOP",        "BUTTON_STEPFORWARD", "BUTTON_STEPBACKWARD",
      "BUTTON_NEXT",          "BUTTON_PREVIOUS",    "BUTTON_SPEEDUP",     "BUTTON_SPEEDDOWN",
      "BUTTON_ZOOMIN",        "BUTTON_ZOOMOUT",     "BUTTON_CUEIN",       "BUTTON_CUEOUT",
      "BUTTON_MUTE",          "BUTTON_VOLUME",      "BUTTON_SEEK",        "BUTTON_DATETIME_SEARCH",
      "BUTTON_OPENFILE",      "BUTTON_SAVEAVI",     "BUTTON_SAVEIMAGE",   "BUTTON_PRINT",
      "BUTTON_BACKUP",        "BUTTON_SETTING",     "BUTTON_POSTPROCESS", "BUTTON_LOGVIEWER",
      "BUTTON_REMOTE_SERVER", "BUTTON_VIEW1x1",     "BUTTON_VIEW2x2",     "BUTTON_VIEW3x3",
      "BUTTON_VIEW4x4",       "BUTTON_VIEW_ACTUAL", "BUTTON_FULLSCREEN",  "BUTTON_BROWSE_MODE",
      "BUTTON_SEARCH_MODE"};
  return kNames;
}

// Later slider calls look names up and ignore those missing here, so a new slider must be added in
// this place.
CPageButtons::CPageButtons() {
  m_sliders[kTimelineSlider] = SliderState{0, 0, kTimelineRange, true};
  m_sliders[kVolumeSlider] = SliderState{0, 0, 100, false};
}

// The controller is not owned and may live on, so it must not keep a callback to this object. It
// has to be alive here unless RestoreVolume has already let go of it.
CPageButtons::~CPageButtons() {
  if (m_pVolume != nullptr) m_pVolume->SetChangeCallback(nullptr, nullptr);
}

// Sends without touching the enabled cache, so pressed states and the slider buttons raised here
// are not seen by EnabledValue.
void CPageButtons::RaiseButton(const std::string& name, ButtonStatus status) {
  if (m_buttonSink) m_buttonSink(name, status);
}

void CPageButtons::SetButtonEnabled(const std::string& name, int value) {
  auto it = m_enabled.find(name);
  // A name never sent counts as 0, so a first request to disable it raises no event.
  const int cached = it == m_enabled.end() ? 0 : it->second;
  if (value == cached || !m_buttonSink) return;
  m_buttonSink(name, value != 0 ? ButtonStatus::kEnabled : ButtonStatus::kDisabled);
  m_enabled[name] = value;
}

int CPageButtons::EnabledValue(const std::string& name) const {
  auto it = m_enabled.find(name);
  return it == m_enabled.end() ? 0 : it->second;
}

void CPageButtons::SetButtonChecked(const std::string& name, int value) {
  RaiseButton(name, value == 1 ? ButtonStatus::kPressed : ButtonStatus::kReleased);
}

void CPageButtons::UpdateViewButtons(int layout) {
  // All are released first, so at most one view button stays pressed.
  for (const char* name : kViewButtons) RaiseButton(name, ButtonStatus::kReleased);
  // Layout 1 is the actual size, 2-5 the grids 1x1 to 4x4.
  if (layout == 1) RaiseButton("BUTTON_VIEW_ACTUAL", ButtonStatus::kPressed);
  else if (layout >= 2 && layout <= 5) RaiseButton(kViewButtons[layout - 2], ButtonStatus::kPressed);
}

void CPageButtons::ShowSlider(const std::string& name) {
  auto it = m_sliders.find(name);
  if (it != m_sliders.end() && m_sliderView) m_sliderView(name, it->second);
}

void CPageButtons::SetSliderPos(const std::string& name, int position) {
  auto it = m_sliders.find(name);
  if (it == m_sliders.end()) return;
  SliderState& s = it->second;
  // The model holds the nearest end for a position beyond the range: 1200 on the timeline is kept
  // as 1000.
  s.position = position < s.minimum ? s.minimum : position > s.maximum ? s.maximum : position;
  ShowSlider(name);
  if (m_sliderSink) m_sliderSink(name, position);
}

void CPageButtons::EnableSlider(const std::string& name, int enabled) {
  auto it = m_sliders.find(name);
  if (it == m_sliders.end()) return;
  // A disabled slider goes back to 0, so it does not show the place of a closed recording.
  if (enabled == 0) it->second.position = 0;
  it->second.enabled = enabled != 0;
  ShowSlider(name);
  RaiseButton(name == kTimelineSlider ? "BUTTON_SEEK" : "BUTTON_VOLUME",
              enabled == 1 ? ButtonStatus::kEnabled : ButtonStatus::kDisabled);
}

void CPageButtons::SetSliderRange(const std::string& name, int minimum, int maximum) {
  auto it = m_sliders.find(name);
  // A reversed range is refused whole, leaving the old limits; equal limits are accepted.
  if (it == m_sliders.end() || minimum > maximum) return;
  it->second.minimum = minimum;
  it->second.maximum = maximum;
  ShowSlider(name);
}

// Points into the map, so later changes to the slider show through it; null for an unknown name.
const SliderState* CPageButtons::Slider(const std::string& name) const {
  auto it = m_sliders.find(name);
  return it == m_sliders.end() ? nullptr : &it->second;
}

void CPageButtons::SetTimelineFromPlayTime(IViewerEngine& engine, int playTime) {
  const int length = engine.EndTime();
  if (length <= 0) return;
  // Divides as double and rounds to the nearest step: 30000 of 120000 gives 250.
  const int position = static_cast<int>(static_cast<double>(playTime) / length * kTimelineRange + 0.5);
  SetSliderPos(kTimelineSlider, position);
}

void CPageButtons::OnSliderRequest(IViewerEngine* engine, const std::string& name, int code, int position) {
  if (name == kVolumeSlider) {
    if (position < 0 || position > 100) return;
    // Maps 0-100 onto the controller's range, rounding down: 50 in a range of 0 to 65535 gives
    // 32767. The new value is stored before the controller is told, so a notice repeating it is
    // dropped by OnVolumeChanged.
    m_nVolume = m_nVolMin +
                static_cast<int>(static_cast<unsigned>(m_nVolMax - m_nVolMin) * static_cast<unsigned>(position) / 100u);
    if (m_pVolume != nullptr) m_pVolume->SetVolume(m_nVolume);
    return;
  }
  if (name != kTimelineSlider || position < 0 || position > kTimelineRange) return;
  // Nothing loaded: nothing to seek in.
  if (engine == nullptr || engine->OpenChannelCount() <= 0) return;
  // The first drag notice only remembers the play state and holds the picture. Its position
  // becomes the last one, so seeking starts with the next notice that differs.
  if (code == 5 && !m_bDragging) {
    m_bDragging = true;
    m_nLastPos = position;
    m_nDragState = engine->PlayState();
    // A stopped engine is started first so that it can then be paused for the drag.
    if (m_nDragState == 0) engine->Play(-1, TRUE);
    engine->Pause(-1);
  }
  // Repeated drag positions are skipped, but a drop seeks even at an unchanged position, and it
  // alone passes TRUE.
  if (position != m_nLastPos || code == 4) {
    const int64_t length = engine->EndTime();
    // The 64-bit length keeps the product from overflowing: 250 in a day of 86400000 ms multiplies
    // to 21600000000 before it becomes 21600000. Adding 500 rounds to the nearest millisecond.
    engine->Seek(static_cast<int>((position * length + 500) / 1000), code == 4 ? TRUE : FALSE);
    m_nLastPos = position;
  }
  if (code == 4 && m_bDragging) {
    m_bDragging = false;
    // Channel 0, as the page's own drop always resumed.
    if (m_nDragState == 2) engine->Play(0, TRUE);
  }
}

// Rights depend on the server type, so the same mask is read through different ids for each type.
void CPageButtons::UpdateButtons(bool loaded, const ButtonContext& c) {
  const int t = c.serverType;
  const uint64_t m = c.privileges;
  // Type 2 may back up without any right being checked; type 1 needs id 15, other types id 8.
  const bool backup = t == 2 ? true : t == 1 ? HasPrivilegeOfType(t, m, 15) : HasPrivilegeOfType(t, m, 8);
  const bool exportRight = t == 2 || t == 1 ? HasPrivilegeOfType(t, m, 11) : true;
  const bool logViewer = t == 2 ? Any(t, m, {12, 13, 14, 25}) : t == 1 ? false : HasPrivilegeOfType(t, m, 10);
  const int l = loaded ? 1 : 0;
  SetButtonEnabled("BUTTON_POWER", 1);
  for (const char* name : kTransport) SetButtonEnabled(name, l);
  SetButtonEnabled("BUTTON_DATETIME_SEARCH", 1);
  // The && turns a feature switch into 0 or 1, so different nonzero switch values do not raise
  // repeated events.
  SetButtonEnabled("BUTTON_POSTPROCESS", loaded && c.postProcessing);
  SetButtonEnabled("BUTTON_SAVEAVI", loaded && exportRight && c.exportVideo);
  SetButtonEnabled("BUTTON_SAVEIMAGE", loaded && c.snapshot);
  SetButtonEnabled("BUTTON_PRINT", loaded && c.print);
  SetButtonEnabled("BUTTON_BACKUP", loaded && !c.localRecordOpened && backup);
  // Locally the log viewer is open to everyone, even with nothing loaded; remotely it needs a
  // recording, the right and server type 0 or 2.
  SetButtonEnabled("BUTTON_LOGVIEWER", !c.remote ? 1 : loaded && logViewer && (t == 0 || t == 2));
  SetButtonEnabled("BUTTON_SETTING", 1);
  SetButtonEnabled("BUTTON_OPENFILE", 1);
  SetButtonEnabled("BUTTON_BROWSE_MODE", l);
  SetButtonEnabled("BUTTON_SEARCH_MODE", loaded && c.intelligentSearch);
  EnableSlider(kTimelineSlider, l);
}

void CPageButtons::TickButtons(IViewerEngine& e, const int* fisheye) {
  // With no open channel the state set by UpdateButtons stands.
  if (e.OpenChannelCount() <= 0) return;
  const int s = e.PlayState();
  const bool f = e.FastSearching(), x = e.Exporting(), r = e.Reverse();
  int ch = e.SelectedChannel();
  // Keeps the index within the per-channel flags; no valid selection is treated as channel 0.
  if (ch < 0 || ch > 63) ch = 0;
  const bool g = e.InGap(ch);
  const int y = e.FisheyeEnabled(ch) ? 1 : 0;
  const int p = fisheye != nullptr ? fisheye[ch] : 0;
  const bool moving = s != 0 && !f;
  // Play is off only while already playing forward, so during reverse play it stays on to turn the
  // direction; reverse play mirrors this.
  SetButtonEnabled("BUTTON_PLAY", !f && !(s == 2 && !r) && !x);
  SetButtonEnabled("BUTTON_PAUSE", !f && s == 2 && !x);
  SetButtonEnabled("BUTTON_STOP", !f && s != 0 && !x);
  SetButtonEnabled("BUTTON_REVERSE_PLAY", !f && !(s == 2 && r) && !x);
  for (const char* name : {"BUTTON_STEPFORWARD", "BUTTON_STEPBACKWARD", "BUTTON_NEXT", "BUTTON_PREVIOUS",
                           "BUTTON_SPEEDUP", "BUTTON_SPEEDDOWN"})
    SetButtonEnabled(name, moving && !x);
  // A channel with fisheye on can zoom only while its viewer flag is 1. With no flag array given
  // the flag reads 0, so such a channel cannot zoom.
  const bool zoom = moving && !x && (y == 0 || (y == 1 && p == 1));
  SetButtonEnabled("BUTTON_ZOOMOUT", zoom);
  SetButtonEnabled("BUTTON_ZOOMIN", zoom);
  // Cue points cannot be set while the selected channel stands in a gap.
  SetButtonEnabled("BUTTON_CUEIN", moving && !x && !g);
  SetButtonEnabled("BUTTON_CUEOUT", moving && !x && !g);
  for (const char* name : {"BUTTON_POSTPROCESS", "BUTTON_SAVEIMAGE", "BUTTON_PRINT"}) SetButtonEnabled(name, !g);
  for (const char* name : {"BUTTON_DATETIME_SEARCH", "BUTTON_SETTING", "BUTTON_REMOTE_SERVER"})
    SetButtonEnabled(name, !f && !x);
}

StatusTexts CPageButtons::BuildStatus(IViewerEngine* e, const ck::CDateTime& now) {
  StatusTexts t;
  const bool open = e != nullptr && e->OpenChannelCount() > 0;
  ck::CDateTime at = now;
  ck::CDateTime begin;
  if (open) {
    begin = e->BeginDateTime();
    // Play time is an offset in milliseconds from the start of the recording, so the strip shows
    // the recorded date and time, not today's.
    at = begin + CDateTimeSpan(0, 0, 0, 0, e->PlayTime());
  }
  char date[32];
  std::snprintf(date, sizeof date, "%d/%02d/%02d", at.GetYear(), at.GetMonth(), at.GetDay());
  t.date = date;
  if (open) {
    t.time = Clock("", at);
    t.speed = SpeedText(e->Speed(), e->FastSearching());
    // A cue point that is not set stays negative and leaves its text empty; 0 is a valid point at
    // the very start.
    int in = -1, out = -1;
    e->CuePoints(in, out);
    if (in >= 0) t.cueIn = Clock("IN :", begin + CDateTimeSpan(0, 0, 0, 0, in));
    if (out >= 0) t.cueOut = Clock("OUT:", begin + CDateTimeSpan(0, 0, 0, 0, out));
  }
  // With no channel open nothing plays, whatever state the engine kept
  // from before its channels were closed (a lost recorder).
  const int state = open ? e->PlayState() : 0;
  // State 2 is playing and 0 stopped; other values are shown as paused.
  t.state = EscapeForPage(ViewerText(state == 2 ? kViewerTextPlay : state == 0 ? kViewerTextStop : kViewerTextPause));
  return t;
}

// With now at 12:00, a range ending at 11:55 counts as newest and one ending at 11:50 does not.
std::string CPageButtons::RangeNotice(IViewerEngine& e, const ck::CDateTime& rangeEnd, const ck::CDateTime& now) {
  // A file is cut every five minutes: one minute more for its closing and
  // for the two clocks.
  const bool newest = rangeEnd > now - CDateTimeSpan(0, 0, 6, 0);
  if (e.OpenChannelCount() == 0)
    return EscapeForPage(ViewerText(newest ? kViewerTextStillRecording : kViewerTextNoRecording));
  // For a loaded end of 600000 and a listed end of 590000, the 10000 ms missing exceed the 2000
  // allowed, so the notice appears once play reaches 590000 or is held at the end of the data.
  const int listed = e.ListedEndTime();
  // Less than a second or two short is the last picture's own length.
  // Held at the last picture, the clock is that picture's, before the
  // listed end.
  if (newest && e.EndTime() - listed > 2000 && (e.PlayTime() >= listed || e.AtDataEnd()))
    return EscapeForPage(ViewerText(kViewerTextStillRecording));
  return std::string();
}

bool CPageButtons::InitVolume(IVolume* controller) {
  // Detaches a controller taken earlier, so that only the new one sends notices.
  if (m_pVolume != nullptr) m_pVolume->SetChangeCallback(nullptr, nullptr);
  m_pVolume = controller;
  const bool available = VolumeAvailable();
  if (available) {
    m_nVolMin = m_pVolume->GetMinimum();
    m_nVolMax = m_pVolume->GetMaximum();
    // The start volume is kept apart from the current one so that RestoreVolume can put it back.
    m_nStartVolume = m_nVolume = m_pVolume->GetVolume();
    m_pVolume->SetChangeCallback(&VolumeNotice, this);
    // Needs the range and volume read above, since VolumePercent works from the stored values.
    SetSliderPos(kVolumeSlider, VolumePercent());
    EnableSlider(kVolumeSlider, 1);
  } else {
    EnableSlider(kVolumeSlider, 0);
  }
  SetButtonEnabled("BUTTON_MUTE", available ? 1 : 0);
  return available;
}

// Asked afresh on each call, because a controller can be present without being ready.
bool CPageButtons::VolumeAvailable() const { return m_pVolume != nullptr && m_pVolume->IsReady(); }

int CPageButtons::VolumePercent() const {
  // Also guards the division below while no range has been read.
  if (m_nVolMax <= m_nVolMin) return 0;
  // Rounds down, so 32767 of 65535 gives 49 although the slider request was 50.
  return (m_nVolume - m_nVolMin) * 100 / (m_nVolMax - m_nVolMin);
}

void CPageButtons::OnVolumeChanged(int volume) {
  // The equality test drops the echo of a volume set from the page, which would otherwise move the
  // slider by that rounding.
  if (!VolumeAvailable() || volume == m_nVolume) return;
  m_nVolume = volume;
  SetSliderPos(kVolumeSlider, VolumePercent());
}

void CPageButtons::RestoreVolume() {
  if (m_pVolume == nullptr) return;
  // Notices stop first, so that restoring the volume does not come back and move the slider.
  m_pVolume->SetChangeCallback(nullptr, nullptr);
  if (m_pVolume->IsReady()) m_pVolume->SetVolume(m_nStartVolume);
  // Forgetting the controller makes a second call, and the destructor, leave it alone.
  m_pVolume = nullptr;
}

}  // namespace replon
