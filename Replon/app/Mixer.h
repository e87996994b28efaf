// The sound card's master output control as the volume object sees it: a
// volume range, per-channel volumes, a mute switch, and notices of changes
// made elsewhere. One ALSA controller serves the viewer; tests use their
// own mixer.
#pragma once

#include <functional>
#include <memory>

namespace replon {

class IMixer {
 public:
  virtual ~IMixer() = default;
  virtual int Channels() = 0;
  virtual long Minimum() = 0;
  virtual long Maximum() = 0;
  // false when the mixer cannot report it.
  virtual bool GetVolume(int channel, long* value) = 0;
  virtual bool SetVolume(int channel, long value) = 0;
  virtual bool HasMute() = 0;
  virtual void SetMuted(bool muted) = 0;
  // Called on a thread of the mixer when the volume was changed, by anyone.
  virtual void SetChangeNotice(std::function<void()> notice) = 0;
};

// The ALSA master output ("Master", else "PCM", "Speaker") of the default
// card; null when there is no card or no such control.
std::unique_ptr<IMixer> OpenAlsaMixer();

}  // namespace replon
