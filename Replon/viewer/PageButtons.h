// CPageButtons: the page's buttons and sliders as the viewer keeps them in
// step. The page draws them; the viewer tells it, by name, each button's
// ButtonStatus (enabled or disabled, pressed or released), where each
// slider stands, and the seven texts of the status strip; the page's
// slider moves come back as requests (code 4 a drop, 5 a drag).
//
// Enabled values are cached per name: the same value twice raises one
// event. Unknown button or slider names and positions outside a slider's
// range are ignored.
//
// User-interface thread; the volume controller's change notices must
// arrive there too (CVolumeOutMaster delivers them on its window thread).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/Types.h"
#include "clientkit/script/ButtonStatus.h"
#include "clientkit/res/DateTime.h"

namespace replon {

class IViewerEngine;
class IVolume;

constexpr const char* kTimelineSlider = "TRACKBAR_TIMELINE";
constexpr const char* kVolumeSlider = "TRACKBAR_VOLUME";
constexpr int kTimelineRange = 1000;
// The viewer's fisheye flags: channels 0-64.
constexpr int kViewerFisheyeFlags = 65;

// The page's vocabulary.
const std::vector<std::string>& PageButtonNames();

// What the enable pass after opening or closing a recording reads.
struct ButtonContext {
  int serverType = -1;
  uint64_t privileges = 0;
  bool remote = false;
  bool localRecordOpened = false;
  // The instance's feature switches.
  int postProcessing = 0;
  int exportVideo = 0;
  int snapshot = 0;
  int print = 0;
  int intelligentSearch = 0;
};

struct StatusTexts {
  std::string date, time, elapse, speed, cueIn, cueOut, state;
};

struct SliderState {
  int position = 0;
  int minimum = 0;
  int maximum = 100;
  bool enabled = true;
};

class CPageButtons {
 public:
  using ButtonSink = std::function<void(const std::string& name, clientkit::ButtonStatus status)>;
  using SliderSink = std::function<void(const std::string& name, int position)>;
  // The window's trackbar follows its model.
  using SliderView = std::function<void(const std::string& name, const SliderState& state)>;

  CPageButtons();
  ~CPageButtons();
  CPageButtons(const CPageButtons&) = delete;
  CPageButtons& operator=(const CPageButtons&) = delete;

  // Unset sinks raise nothing (the enabled cache still follows).
  void SetButtonSink(ButtonSink sink) { m_buttonSink = std::move(sink); }
  void SetSliderSink(SliderSink sink) { m_sliderSink = std::move(sink); }
  void SetSliderView(SliderView view) { m_sliderView = std::move(view); }

  // Any value but 0 enables.
  void SetButtonEnabled(const std::string& name, int value);
  // The last enabled value sent; 0 for a name never sent.
  int EnabledValue(const std::string& name) const;
  // 1 presses, any other value releases.
  void SetButtonChecked(const std::string& name, int value);
  // Layout 1 actual size, 2-5 1x1 to 4x4; above 5 all released.
  void UpdateViewButtons(int layout);

  void SetSliderPos(const std::string& name, int position);
  void EnableSlider(const std::string& name, int enabled);
  void SetSliderRange(const std::string& name, int minimum, int maximum);
  const SliderState* Slider(const std::string& name) const;

  // The timeline at playTime of the engine's loaded length (never moved
  // for a length of 0).
  void SetTimelineFromPlayTime(IViewerEngine& engine, int playTime);
  // The page's or a trackbar's move; engine null: no recording.
  void OnSliderRequest(IViewerEngine* engine, const std::string& name, int code, int position);
  bool Dragging() const { return m_bDragging; }

  // The enable pass after a recording was opened (loaded) or closed.
  void UpdateButtons(bool loaded, const ButtonContext& context);
  // The timer tick's rules, sent only with an open channel; fisheye: the
  // viewer's flags of channels 0-64.
  void TickButtons(IViewerEngine& engine, const int* fisheye);

  // The status strip; now stands for today with no open channel.
  static StatusTexts BuildStatus(IViewerEngine* engine, const clientkit::CDateTime& now);
  // The status strip's third text for a recorder's range whose end is
  // rangeEnd, once it has opened: "No recording" when no channel opened,
  // "Still being recorded" when the range reaches into the newest minutes
  // (whose file the recorder lists only once it is closed) and nothing, or
  // nothing more, is listed there; empty otherwise.
  static std::string RangeNotice(IViewerEngine& engine, const clientkit::CDateTime& rangeEnd,
                                 const clientkit::CDateTime& now);

  // ---- master volume
  // Takes the controller (not owned; null: none): range, start volume,
  // change notices, the slider; "BUTTON_MUTE" as available. true when
  // available.
  bool InitVolume(IVolume* controller);
  bool VolumeAvailable() const;
  // The volume found at start-up back on the controller; notices stop.
  void RestoreVolume();
  void OnVolumeChanged(int volume);
  int CurrentVolume() const { return m_nVolume; }
  void SetCurrentVolume(int volume) { m_nVolume = volume; }
  int VolumePercent() const;
  IVolume* VolumeController() const { return m_pVolume; }

 private:
  void RaiseButton(const std::string& name, clientkit::ButtonStatus status);
  void ShowSlider(const std::string& name);

  ButtonSink m_buttonSink;
  SliderSink m_sliderSink;
  SliderView m_sliderView;
  std::map<std::string, int> m_enabled;
  std::map<std::string, SliderState> m_sliders;

  bool m_bDragging = false;
  int m_nLastPos = 0;
  int m_nDragState = 0;

  IVolume* m_pVolume = nullptr;
  int m_nVolMin = 0;
  int m_nVolMax = 0;
  int m_nStartVolume = 0;
  int m_nVolume = 0;
};

}  // namespace replon
