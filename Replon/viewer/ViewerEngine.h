// What the viewer asks of its instance's playback engine, as one small
// interface: the engine itself (EngineOf) or, in tests, a recording one.
// Every call runs on the user-interface thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/Types.h"
#include "clientkit/res/DateTime.h"

namespace replon {

class CH264Player;

class IViewerEngine {
 public:
  virtual ~IViewerEngine() = default;
  // 0 stopped, 1 paused, 2 playing.
  virtual int PlayState() = 0;
  virtual bool Reverse() = 0;
  virtual bool FastSearching() = 0;
  virtual bool Exporting() = 0;
  // The loaded range's length and the play position in it, in ms.
  virtual int EndTime() = 0;
  virtual int PlayTime() = 0;
  // Of a recorder's range: ms from its begin to the end of the newest file
  // the recorder listed; the end time where nothing is missing.
  virtual int ListedEndTime() { return EndTime(); }
  // Every open channel has played out what it was given (forward).
  virtual bool AtDataEnd() { return false; }
  virtual clientkit::CDateTime BeginDateTime() = 0;
  // Offsets in ms; -1 when not set.
  virtual void CuePoints(int& in, int& out) = 0;
  virtual float Speed() = 0;
  virtual int OpenChannelCount() = 0;
  virtual int SelectedChannel() = 0;
  // The selected channel has no recording at the play time.
  virtual bool InGap(int channel) = 0;
  virtual bool FisheyeEnabled(int channel) = 0;
  // 0 browse, 1 search.
  virtual int PlayMode() = 0;

  virtual void Play(int channel, BOOL forceForward) = 0;
  virtual void Pause(int channel) = 0;
  virtual void Seek(int ms, BOOL wait) = 0;
  virtual void SetLayout(int layout) = 0;
  virtual void SelectChannel(int channel) = 0;
  virtual void CloseChannel(int channel) = 0;
  virtual void Repaint() = 0;
  virtual void SetFisheyeCameraPosition(int channel, int position) = 0;

  // The commands' operations. They have neutral bodies so that stand-ins
  // written for the calls above still build.
  virtual void PlayBackward() {}
  virtual void Stop(int /*channel*/) {}
  virtual void StepForward() {}
  virtual void StepBackward() {}
  virtual void SkipForward(int /*ms*/) {}
  virtual void SkipBackward(int /*ms*/) {}
  virtual void ChangeSpeed(BOOL /*up*/) {}
  virtual void ZoomIn(int /*channel*/) {}
  virtual void ZoomOut(int /*channel*/) {}
  // The play time becomes the cue-in (true) or the cue-out.
  virtual void SetCuePoint(bool /*in*/) {}
  virtual void SetPlayMode(int /*mode*/) {}
  virtual int Layout() { return 0; }
  virtual void SetAutoSkip(BOOL /*on*/) {}
  virtual void SetVerticalSync(int /*value*/) {}
  // Waits for the engine; true when the file opened on the channel.
  virtual bool OpenFile(int /*channel*/, const std::string& /*path*/) { return false; }
  // Waits; true when one camera's files (in time order) opened on the
  // channel as one recording.
  virtual bool OpenFiles(int channel, const std::vector<std::string>& paths) {
    return paths.size() == 1 && OpenFile(channel, paths.front());
  }
  // A recorder's range, without waiting.
  virtual void OpenPlayback(const clientkit::CDateTime& /*begin*/, const clientkit::CDateTime& /*end*/,
                            uint64_t /*cameraMask*/, bool /*deviceIds*/, int /*animationId*/) {}
  // Fisheye, channels 0-64: every channel's de-warping back to its start;
  // the de-warping view type (0 PTZ, 1 quad, 2 perimeter) and the mode
  // kept for the viewer, false when there is none; the de-warped view
  // moved; the detection of a de-warpable picture (waits); the de-warped
  // view turned off with its settings kept.
  virtual void ResetFisheye() {}
  virtual bool FisheyeViewType(int /*channel*/, int& /*type*/) { return false; }
  virtual void SetFisheyeViewType(int /*channel*/, int /*type*/) {}
  virtual bool FisheyeMode(int /*channel*/, int& /*mode*/) { return false; }
  virtual void MoveFisheyeView(int /*channel*/, float /*pan*/, float /*tilt*/, float /*zoom*/, int /*view*/) {}
  virtual bool DetectFisheyeImage(int /*channel*/) { return false; }
  virtual void FisheyeOff(int /*channel*/) {}
  // The channel's kept lens and view settings back into its de-warper; its
  // PTZ view turned on or off, or reset to its start views (and off).
  virtual void ApplyFisheyeSettings(int /*channel*/) {}
  virtual void SetFisheyePtz(int /*channel*/, bool /*on*/) {}
  virtual void ResetFisheyePtz(int /*channel*/) {}
};

// The engine behind the interface (not owned; null gives null).
std::unique_ptr<IViewerEngine> EngineView(CH264Player* engine);

}  // namespace replon
