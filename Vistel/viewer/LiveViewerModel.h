// CLiveViewerModel: what the viewer window decides without a toolkit. The
// channel slot table all viewers of the process share, the skin button
// states and their events, the timers start-up runs, the monitor the video
// goes to and the 4:3 full-screen picture on it, and the one-time import
// of the old registry settings into the settings store.
//
// Threads: the viewer's UI thread, except AllocChannel and FreeChannel
// (any thread: the connect and login workers connect tree items too) and
// the atomic flags, which the render thread reads.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "clientkit/platform/CriticalSection.h"
#include "clientkit/render/RenderTypes.h"
#include "clientkit/script/ButtonStatus.h"

namespace vistel {

using clientkit::RECT;

constexpr int kChannelSlotCount = 128;
// The live channel slots of the process: -1 free, else the slot's own
// index. One table for every viewer and the module; taken and freed only
// through CLiveViewerModel, which locks it.
extern std::array<int, kChannelSlotCount> g_ChannelSlots;

// The process's screens as the viewer sees them; tests put their own in.
struct MonitorArea {
  RECT rect;
  bool primary = false;
};
class IMonitorList {
 public:
  virtual ~IMonitorList() = default;
  virtual std::vector<MonitorArea> Monitors() const = 0;
};
// The screens of the application (QGuiApplication::screens()), or the list
// installed for a test (null: the application's again).
const IMonitorList& ProcessMonitors();
void SetMonitorListForTest(const IMonitorList* list);

// The fifteen values of the on-screen display.
struct ViewerOsd {
  int enable = 1;
  std::string fontName = "Arial";
  int fontSize = 10;
  int autoFontSize = 1;
  int bold = 0;
  int edge = 1;
  unsigned fontColor = 0xFFFFFF;
  unsigned backColor = 0;
  int backOpacity = 50;
  int showCameraName = 1;
  int showDate = 1;
  int dateFormat = 0;
  int showTime = 1;
  int timeFormat = 0;
  int showBitrate = 0;
};

// The POS text's look on the panes, and which notices the panes show.
struct ViewerPosLook {
  int enable = 0;
  std::string fontName = "Arial";
  int fontSize = 10;
  int autoFontSize = 1;
  int bold = 0;
  int edge = 1;
  unsigned fontColor = 0xFFFFFF;
  unsigned backColor = 0;
  int backOpacity = 50;
};
struct ViewerNotices {
  int showRecordingStatus = 0;
  int showCameraEvent = 0;
  int showCountingResult = 0;
  int popupSystemEvent = 1;
  int popupEMapEvent = 1;
};

// The viewer's settings file as the viewer uses it. The control's settings
// store stands behind it (the host installs the adapter).
class IViewerSettingsStore {
 public:
  virtual ~IViewerSettingsStore() = default;
  // No readable settings file existed; a new one was started.
  virtual bool IsNew() = 0;
  virtual bool SaveGeneral(int enableAudio, int syncVideo) = 0;
  virtual bool LoadGeneral(int& enableAudio, int& syncVideo) = 0;
  virtual bool SaveOSD(const ViewerOsd& osd) = 0;
  virtual bool LoadOSD(ViewerOsd& osd) = 0;
  virtual bool SaveSound(int enabled, int fileType, const std::string& fileName) = 0;
  // The alarm sound's settings; false (nothing read) by default.
  // The POS overlay and the notices; false (nothing read) by default.
  virtual bool LoadPos(ViewerPosLook& pos) {
    (void)pos;
    return false;
  }
  virtual bool LoadNotices(ViewerNotices& notices) {
    (void)notices;
    return false;
  }
  virtual bool SaveNotices(const ViewerNotices& notices) {
    (void)notices;
    return false;
  }
  virtual bool LoadSound(int& enabled, int& fileType, std::string& fileName) {
    (void)enabled, (void)fileType, (void)fileName;
    return false;
  }
  // The game controller's identity (the settings' GUID text) and its
  // button table of (function, parameter); false (nothing read or
  // written) by default.
  virtual bool LoadJoystick(std::string& guid, std::vector<std::pair<int, int>>& buttons) {
    (void)guid, (void)buttons;
    return false;
  }
  virtual bool SaveJoystick(const std::string& guid, const std::vector<std::pair<int, int>>& buttons) {
    (void)guid, (void)buttons;
    return false;
  }
  // The camera arrangement and layout imported from the registry.
  virtual bool SaveArrangement(const std::vector<std::string>& cameras, int layout) = 0;
  // The server records with their cameras, the tree items and the panes
  // they show in. Load hands them to the instance's server and item
  // managers and view managers. False (nothing done) by default.
  virtual bool SaveServerList() { return false; }
  virtual bool LoadServerList() { return false; }
  // The layout and auto-scan block of every view manager; load gives view
  // manager 0's layout index.
  virtual bool SaveMonitorDisplay() { return false; }
  virtual bool LoadMonitorDisplay(int& layout) {
    (void)layout;
    return false;
  }
};
// Makes the store of a control instance (null: none); installed once by
// the program that builds controls.
using ViewerSettingsFactory = std::function<IViewerSettingsStore*(int instance)>;
void SetViewerSettingsFactory(ViewerSettingsFactory factory);
IViewerSettingsStore* MakeViewerSettingsStore(int instance);

// A layout button of the page: its name, the preview-window button that
// the viewer reports for the same layouts, its text and command word on the
// page, and the layout indexes it stands for (the NxN family is four).
struct LayoutButton {
  const char* name;
  const char* previewName;
  const char* text;
  const char* word;
  int firstLayout, lastLayout;
  bool evenGrid;  // every pane of one size
};
constexpr size_t kLayoutButtonCount = 10;
// The first layout index of the NxN family (7 to 10).
constexpr int kFirstNxNLayout = 7;
// The ten, in the order of their layouts: the one table of them.
const std::array<LayoutButton, kLayoutButtonCount>& LayoutButtons();

class CLiveViewerModel {
 public:
  // The events the viewer raises on the page.
  using ButtonSink = std::function<void(const std::string& name, clientkit::ButtonStatus status)>;

  CLiveViewerModel();

  // --- Channel slots, shared by every viewer of the process ---
  // The first free slot, taken; -1 when all 128 are used.
  static int AllocChannel();
  static void FreeChannel(int channel);
  // The slot table's lock; a connect holds it from the camera's state to
  // its channel, so two threads never open one camera twice.
  static clientkit::CCriticalSection& ChannelLock();
  // Every slot free again: the module's start-up only, never a control's
  // construction (another instance may hold channels).
  static void ResetChannelSlots();

  // --- Skin buttons ---
  // The page hears the buttons through sink; without one nothing is
  // raised, and EnableButton stores nothing.
  void SetButtonSink(ButtonSink sink) { m_buttonSink = std::move(sink); }
  // Raises the button pressed or released (layout and auto-scan buttons),
  // each time: these keep no state.
  void PressButton(const std::string& name, bool pressed);
  // Stores the button enabled or disabled and raises that when it differs
  // from the stored state (a name not seen yet is disabled). True when it
  // was raised.
  bool EnableButton(const std::string& name, bool enabled);
  // Releases every layout button, the even grids first, then presses the
  // one of the layout (none for an index outside 0..12).
  void UpdateLayoutButtons(int layout);
  // The row of the layout index (null outside 0..12) and its two names.
  static const LayoutButton* LayoutButtonOf(int layout);
  static const char* LayoutButtonName(int layout);
  static const char* PreviewWindowButtonName(int layout);
  // kEnabled or kDisabled, as last stored.
  clientkit::ButtonStatus ButtonState(const std::string& name) const;

  // --- Start-up ---
  // (timer id, interval ms) in the order started; timer 0 only when the
  // page asked for a connection at start.
  static std::vector<std::pair<int, int>> StartupTimers(bool startupConnect);
  // Loads the store's settings, or, for a new store, imports the old
  // registry's "General", "Arrangement" and "OSD" keys into it once.
  // With Connect All on start the page connects every camera itself: the
  // stored server list and items are left alone.
  void LoadOrImportSettings(IViewerSettingsStore* store, bool connectAllOnStart = false);
  // The last LoadOrImportSettings read an existing store.
  bool LoadedFromStore() const { return m_bLoaded; }
  bool ImportedFromRegistry() const { return m_bImported; }
  // The registry key of a section (below HKEY_LOCAL_MACHINE).
  static std::string RegistryKey(const std::string& section);

  // --- Monitors and full screen ---
  // Position in the monitor list of the monitor the window rectangle lies
  // on most; the primary one when it lies on none, 0 without one.
  static int GetMonitorIndex(const RECT& window);
  // The monitor's rectangle and the 4:3 picture in it (screen coordinates);
  // false for a monitor not in the list.
  static bool FullScreenRects(int monitor, RECT& screen, RECT& picture);

  // --- Values (settings) ---
  int m_nLayoutIndex = 0;
  int m_nSyncVideo = 0;
  std::vector<std::string> m_arrangement;  // 128 camera names once imported
  ViewerOsd m_osd;
  ViewerPosLook m_pos;
  // Read from a settings file; the panes' defaults otherwise.
  ViewerNotices m_notices;
  bool m_bNoticesLoaded = false;
  int m_nSoundEnabled = 0, m_nSoundFileType = 0;
  std::string m_strSoundFile;
  static std::atomic<int> s_enableAudio;  // process-wide EnableAudio

  // Flags the render thread reads.
  std::atomic<int> m_bFullScreen{0};
  std::atomic<int> m_bMoveEnabled{0};
  std::atomic<int> m_bAlarmText{0};
  int m_nDisplayMonitor = 0;

 private:
  void ImportFromRegistry();

  ButtonSink m_buttonSink;
  std::map<std::string, clientkit::ButtonStatus> m_buttons;
  bool m_bImported = false;
  bool m_bLoaded = false;
};

}  // namespace vistel
