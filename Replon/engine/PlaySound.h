// CPlaySound: the playback engine's own sound thread with one wave-out
// device, driven only by posted requests so the engine thread never waits
// on the sound device. Blocks belong to the request in flight and are
// freed by the sound thread; a block the device does not take is freed at
// once.
#pragma once

#include <atomic>
#include <memory>
#include <thread>

#include "base/Types.h"
#include "base/wxutil_linux.h"
#include "clientkit/platform/MessageBus.h"
#include "clientkit/platform/WaveOut.h"

namespace replon {

constexpr UINT WM_SOUND_OPEN = clientkit::WM_USER + 600;
constexpr UINT WM_SOUND_CLOSE = clientkit::WM_USER + 601;
constexpr UINT WM_SOUND_PLAY = clientkit::WM_USER + 602;
constexpr UINT WM_SOUND_PAUSE = clientkit::WM_USER + 603;
constexpr UINT WM_SOUND_RESET = clientkit::WM_USER + 604;

class CPlaySound {
 public:
  // Starts the sound thread.
  CPlaySound();
  // Ends the sound thread (the device closed on its way out) and waits for it.
  ~CPlaySound();
  CPlaySound(const CPlaySound&) = delete;
  CPlaySound& operator=(const CPlaySound&) = delete;

  // Open restarts a paused device.
  void Open();
  void Close();
  void Pause();
  void Reset();
  void SetFormat(int channels, int bitsPerSample, int samplesPerSec);
  // Does not wait; a format change closes and reopens the device first.
  void Play(const BYTE* data, int length, int channels, int bitsPerSample, int samplesPerSec);

  // The format of the next open (also the audio format of exported clips).
  const clientkit::WAVEFORMATEX& Format() const { return m_format; }

 private:
  void Run();
  void OnMessage(const clientkit::MSG& msg);
  void Post(UINT msg, clientkit::LPARAM lParam);
  void CloseDevice();

  clientkit::WAVEFORMATEX m_format;
  clientkit::HWAVEOUT m_device = nullptr;  // sound thread only
  std::atomic<DWORD> m_threadId{0};
  CQvEvent m_started{TRUE};
  std::thread m_thread;
};

}  // namespace replon
