#include "Vistel/viewer/LiveViewerModel.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "Vistel/viewer/ScreenGeometry.h"
#include "Vistel/viewer/ViewerTimings.h"
#include "clientkit/platform/FileRegistry.h"
#include "clientkit/res/QvConfig.h"

namespace vistel {

namespace ck = clientkit;

namespace {

// The slot table is reached from the UI thread and the connect and login
// workers at once, so unlike the old table it is taken under a lock.
clientkit::CCriticalSection g_slotLock;

constexpr std::array<int, kChannelSlotCount> AllFree() {
  std::array<int, kChannelSlotCount> table{};
  for (int& s : table) s = -1;
  return table;
}

std::mutex g_factoryLock;
ViewerSettingsFactory g_factory;

bool ReadDword(const std::string& key, const char* name, int& out) {
  DWORD v = 0;
  if (!ck::CFileRegistry::QueryDword(ck::RegHive::LocalMachine, key, name, v)) return false;
  out = static_cast<int>(v);
  return true;
}

long long Overlap(const RECT& a, const RECT& b) {
  const long long w = std::min(a.right, b.right) - std::max(a.left, b.left);
  const long long h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
  return w > 0 && h > 0 ? w * h : 0;
}

}  // namespace

// Free before any code runs, so a viewer used without the module finds it so.
std::array<int, kChannelSlotCount> g_ChannelSlots GUARDED_BY(g_slotLock) = AllFree();

std::atomic<int> CLiveViewerModel::s_enableAudio{0};

void SetViewerSettingsFactory(ViewerSettingsFactory factory) {
  std::lock_guard<std::mutex> lock(g_factoryLock);
  g_factory = std::move(factory);
}

IViewerSettingsStore* MakeViewerSettingsStore(int instance) {
  std::lock_guard<std::mutex> lock(g_factoryLock);
  return g_factory ? g_factory(instance) : nullptr;
}

CLiveViewerModel::CLiveViewerModel() {
  for (const char* name : {"BUTTON_PLAY", "BUTTON_STOP", "BUTTON_DROP", "BUTTON_ZOOMIN", "BUTTON_ZOOMOUT",
                           "BUTTON_SNAPSHOT", "BUTTON_LOGOUT"})
    m_buttons[name] = clientkit::ButtonStatus::kDisabled;
  m_buttons["BUTTON_LOGIN"] = clientkit::ButtonStatus::kEnabled;
}

clientkit::CCriticalSection& CLiveViewerModel::ChannelLock() { return g_slotLock; }

void CLiveViewerModel::ResetChannelSlots() {
  clientkit::CCritSecLock lock(g_slotLock);
  g_ChannelSlots = AllFree();
}

int CLiveViewerModel::AllocChannel() {
  clientkit::CCritSecLock lock(g_slotLock);
  for (int i = 0; i < kChannelSlotCount; ++i) {
    if (g_ChannelSlots[static_cast<size_t>(i)] == -1) {
      g_ChannelSlots[static_cast<size_t>(i)] = i;
      return i;
    }
  }
  return -1;
}

void CLiveViewerModel::FreeChannel(int channel) {
  if (channel < 0 || channel >= kChannelSlotCount) return;
  clientkit::CCritSecLock lock(g_slotLock);
  g_ChannelSlots[static_cast<size_t>(channel)] = -1;
}

void CLiveViewerModel::PressButton(const std::string& name, bool pressed) {
  if (m_buttonSink)
    m_buttonSink(name, pressed ? clientkit::ButtonStatus::kPressed : clientkit::ButtonStatus::kReleased);
}

bool CLiveViewerModel::EnableButton(const std::string& name, bool enabled) {
  using clientkit::ButtonStatus;
  const ButtonStatus status = enabled ? ButtonStatus::kEnabled : ButtonStatus::kDisabled;
  if (ButtonState(name) == status || !m_buttonSink) return false;
  m_buttonSink(name, status);
  m_buttons[name] = status;
  return true;
}

const std::array<LayoutButton, kLayoutButtonCount>& LayoutButtons() {
  static const std::array<LayoutButton, kLayoutButtonCount> kButtons = {{
      {"BUTTON_VIEW1x1", "BUTTON_PREVIEW_WINDOW_1", "1x1", "view1x1", 0, 0, true},
      {"BUTTON_VIEW2x2", "BUTTON_PREVIEW_WINDOW_2", "2x2", "view2x2", 1, 1, true},
      {"BUTTON_VIEW6", "BUTTON_PREVIEW_WINDOW_3", "6", "view6", 2, 2, false},
      {"BUTTON_VIEW3x3", "BUTTON_PREVIEW_WINDOW_4", "3x3", "view3x3", 3, 3, true},
      {"BUTTON_VIEW10", "BUTTON_PREVIEW_WINDOW_5", "10", "view10", 4, 4, false},
      {"BUTTON_VIEW13", "BUTTON_PREVIEW_WINDOW_6", "13", "view13", 5, 5, false},
      {"BUTTON_VIEW4x4", "BUTTON_PREVIEW_WINDOW_7", "4x4", "view4x4", 6, 6, true},
      {"BUTTON_VIEWNxN", "BUTTON_PREVIEW_WINDOW_8", "NxN", "viewnxn", kFirstNxNLayout, kFirstNxNLayout + 3, true},
      {"BUTTON_VIEW12_1", "BUTTON_PREVIEW_WINDOW_9", "12+1", "view12_1", 11, 11, false},
      {"BUTTON_VIEW16_1", "BUTTON_PREVIEW_WINDOW_10", "16+1", "view16_1", 12, 12, false},
  }};
  return kButtons;
}

void CLiveViewerModel::UpdateLayoutButtons(int layout) {
  // The even grids are released first, then the others: the order the
  // page has always heard them in.
  for (const bool even : {true, false})
    for (const LayoutButton& b : LayoutButtons())
      if (b.evenGrid == even) PressButton(b.name, false);
  if (const char* name = LayoutButtonName(layout)) PressButton(name, true);
}

const LayoutButton* CLiveViewerModel::LayoutButtonOf(int layout) {
  for (const LayoutButton& b : LayoutButtons())
    if (layout >= b.firstLayout && layout <= b.lastLayout) return &b;
  return nullptr;
}

const char* CLiveViewerModel::LayoutButtonName(int layout) {
  const LayoutButton* b = LayoutButtonOf(layout);
  return b != nullptr ? b->name : nullptr;
}

const char* CLiveViewerModel::PreviewWindowButtonName(int layout) {
  const LayoutButton* b = LayoutButtonOf(layout);
  return b != nullptr ? b->previewName : nullptr;
}

clientkit::ButtonStatus CLiveViewerModel::ButtonState(const std::string& name) const {
  auto it = m_buttons.find(name);
  return it != m_buttons.end() ? it->second : clientkit::ButtonStatus::kDisabled;
}

std::vector<std::pair<int, int>> CLiveViewerModel::StartupTimers(bool startupConnect) {
  std::vector<std::pair<int, int>> t;
  for (const auto& [id, ms] : ViewerTimings().CreationTimers(startupConnect)) t.push_back({id, static_cast<int>(ms)});
  return t;
}

std::string CLiveViewerModel::RegistryKey(const std::string& section) {
  return std::string("SOFTWARE\\") + ck::QvConfig().GetDeveloperName() + "\\Vistel\\" + section;
}

void CLiveViewerModel::LoadOrImportSettings(IViewerSettingsStore* store, bool connectAllOnStart) {
  m_bLoaded = false;
  if (store == nullptr) return;
  if (store->IsNew()) {
    ImportFromRegistry();
    store->SaveGeneral(s_enableAudio.load(), m_nSyncVideo);
    store->SaveArrangement(m_arrangement, m_nLayoutIndex);
    store->SaveOSD(m_osd);
    store->SaveSound(m_nSoundEnabled, m_nSoundFileType, m_strSoundFile);
    return;
  }
  int audio = 0;
  if (store->LoadGeneral(audio, m_nSyncVideo)) s_enableAudio = audio;
  if (!connectAllOnStart) store->LoadServerList();
  int layout = -1;
  // A layout the viewer does not have keeps the one in force.
  if (store->LoadMonitorDisplay(layout) && layout >= 0 && layout <= 12) m_nLayoutIndex = layout;
  m_bLoaded = true;
  store->LoadOSD(m_osd);
  store->LoadPos(m_pos);
  m_bNoticesLoaded = store->LoadNotices(m_notices);
  store->LoadSound(m_nSoundEnabled, m_nSoundFileType, m_strSoundFile);
}

void CLiveViewerModel::ImportFromRegistry() {
  m_bImported = true;
  const std::string general = RegistryKey("General");
  if (ck::CFileRegistry::KeyExists(ck::RegHive::LocalMachine, general))
    ReadDword(general, "VerticalSynchronize", m_nSyncVideo);
  const std::string arrangement = RegistryKey("Arrangement");
  if (ck::CFileRegistry::KeyExists(ck::RegHive::LocalMachine, arrangement)) {
    m_arrangement.resize(kChannelSlotCount);
    for (int i = 0; i < kChannelSlotCount; ++i) {
      char name[8];
      std::snprintf(name, sizeof name, "CAM%02d", i);
      ck::CFileRegistry::QueryString(ck::RegHive::LocalMachine, arrangement, name,
                                     m_arrangement[static_cast<size_t>(i)]);
    }
    int layout = m_nLayoutIndex;
    // A layout the viewer does not have keeps the one in force.
    if (ReadDword(arrangement, "ViewType", layout) && layout >= 0 && layout <= 12) m_nLayoutIndex = layout;
  }
  const std::string osd = RegistryKey("OSD");
  if (ck::CFileRegistry::KeyExists(ck::RegHive::LocalMachine, osd)) {
    m_osd = ViewerOsd();
    ReadDword(osd, "OSDEnabled", m_osd.enable);
    ReadDword(osd, "OSDShowDate", m_osd.showDate);
    ReadDword(osd, "OSDDateFormat", m_osd.dateFormat);
    ReadDword(osd, "OSDShowTime", m_osd.showTime);
    ReadDword(osd, "OSDShowBitRate", m_osd.showBitrate);
    ReadDword(osd, "OSDTimeFormat", m_osd.timeFormat);
    ReadDword(osd, "OSDShowCameraName", m_osd.showCameraName);
    std::string face;
    if (ck::CFileRegistry::QueryString(ck::RegHive::LocalMachine, osd, "OSDFontName", face)) m_osd.fontName = face;
    ReadDword(osd, "OSDFontSize", m_osd.fontSize);
    ReadDword(osd, "OSDAutoFontSize", m_osd.autoFontSize);
    ReadDword(osd, "OSDIsBold", m_osd.bold);
    ReadDword(osd, "OSDIsEdge", m_osd.edge);
    int colour = 0;
    if (ReadDword(osd, "OSDFontColor", colour)) m_osd.fontColor = static_cast<unsigned>(colour);
    if (ReadDword(osd, "OSDBackgroundColor", colour)) m_osd.backColor = static_cast<unsigned>(colour);
    ReadDword(osd, "OSDBackgroundOpacity", m_osd.backOpacity);
  }
}

int CLiveViewerModel::GetMonitorIndex(const RECT& window) {
  const std::vector<MonitorArea> monitors = ProcessMonitors().Monitors();
  int best = -1;
  long long bestOverlap = 0;
  for (size_t i = 0; i < monitors.size(); ++i) {
    const long long o = Overlap(window, monitors[i].rect);
    if (o > bestOverlap) {
      bestOverlap = o;
      best = static_cast<int>(i);
    }
  }
  if (best >= 0) return best;
  for (size_t i = 0; i < monitors.size(); ++i)
    if (monitors[i].primary) return static_cast<int>(i);
  return 0;
}

bool CLiveViewerModel::FullScreenRects(int monitor, RECT& screen, RECT& picture) {
  const std::vector<MonitorArea> monitors = ProcessMonitors().Monitors();
  if (monitor < 0 || monitor >= static_cast<int>(monitors.size())) return false;
  screen = monitors[static_cast<size_t>(monitor)].rect;
  const RECT p = FullScreenPicture(screen.right - screen.left, screen.bottom - screen.top);
  picture = RECT{screen.left + p.left, screen.top + p.top, screen.left + p.right, screen.top + p.bottom};
  return true;
}

}  // namespace vistel
