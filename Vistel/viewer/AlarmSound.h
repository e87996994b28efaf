// The viewer's alarm sound: a wave file played in a loop on the sound
// layer's wave-out device while a camera's event text is drawn, and the
// 500 ms tick (timer 9) that starts and stops it.
//
// Threads: the viewer's UI thread; the device's done callback re-queues
// the block on the back-end's thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "clientkit/platform/WaveOut.h"

namespace vistel {

// The PCM samples and format of a RIFF wave file; false for a file that
// is missing, cut, not PCM, without samples or larger than maxBytes.
bool ReadWaveFile(const std::string& path, clientkit::WAVEFORMATEX& format, std::string& samples,
                  uint64_t maxBytes = 64u << 20);

class CAlarmSound {
 public:
  CAlarmSound() = default;
  ~CAlarmSound();
  CAlarmSound(const CAlarmSound&) = delete;
  CAlarmSound& operator=(const CAlarmSound&) = delete;

  // Stops what plays, then loops the file; false (nothing plays) when the
  // file cannot be read or no device opens.
  bool PlayLooping(const std::string& path);
  void Stop();
  bool IsPlaying() const { return m_device != nullptr; }

 private:
  struct Loop;
  std::shared_ptr<Loop> m_loop;
  clientkit::HWAVEOUT m_device = nullptr;
};

// Timer 9 and StopAlarmSound of the viewer.
class CAlarmTicker {
 public:
  // folder: where the relative "alarm.wav" is looked up (the module's).
  explicit CAlarmTicker(std::string folder) : m_folder(std::move(folder)) {}

  // enabled, fileType, userFile: the Sound settings; alarmActive: any
  // event text drawn since the render thread last said otherwise.
  void Tick(int enabled, int fileType, const std::string& userFile, bool alarmActive);
  void Stop();
  bool IsPlaying() const { return m_bPlaying; }
  const std::string& PlayingFile() const { return m_playingFile; }

 private:
  std::string m_folder;
  CAlarmSound m_sound;
  bool m_bPlaying = false;
  std::string m_playingFile;
};

}  // namespace vistel
