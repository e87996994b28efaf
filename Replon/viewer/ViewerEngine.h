// What the viewer asks of its instance's playback engine, as one small
// interface: the engine itself (EngineOf) or, in tests, a recording one.
// Every call runs on the user-interface thread.
#pragma once

#include <memory>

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
};

// The engine behind the interface (not owned; null gives null).
std::unique_ptr<IViewerEngine> EngineView(CH264Player* engine);

}  // namespace replon
