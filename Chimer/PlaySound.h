// CPlaySound: the one sound device of the library. Every device call runs
// on the player thread it owns; the interface methods post requests to it
// (thread messages, served in posting order), and Play waits until its
// block has been handed to the device, not until it has been heard.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "base/Types.h"
#include "base/wxutil_linux.h"
#include "clientkit/platform/MessageBus.h"
#include "clientkit/platform/WaveOut.h"

namespace chimer {

// The interface the live view keeps for its lifetime; never freed by it.
struct IPlaySound {
  // Non-zero when the request was queued to the player thread.
  virtual BOOL Open() = 0;
  virtual BOOL Close() = 0;
  // Drops the queued blocks.
  virtual BOOL Reset() = 0;
  virtual void Play(const BYTE* data, int length, int channels, int bitsPerSample, int samplesPerSec) = 0;
  // Stores the format, then closes and opens the device; the Open result.
  virtual BOOL SetFormat(int channels, int bitsPerSample, int samplesPerSec) = 0;

 protected:
  ~IPlaySound() = default;
};

constexpr UINT WM_CHIMER_OPEN = clientkit::WM_USER + 600;
constexpr UINT WM_CHIMER_CLOSE = clientkit::WM_USER + 601;
constexpr UINT WM_CHIMER_PLAY = clientkit::WM_USER + 602;
constexpr UINT WM_CHIMER_RESET = clientkit::WM_USER + 603;

class CPlaySound : public IPlaySound {
 public:
  CPlaySound();
  // Ends the player thread: WM_QUIT, then waits for it (a line is logged
  // when that takes more than 5000 ms).
  ~CPlaySound();
  CPlaySound(const CPlaySound&) = delete;
  CPlaySound& operator=(const CPlaySound&) = delete;

  BOOL Open() override;
  BOOL Close() override;
  BOOL Reset() override;
  void Play(const BYTE* data, int length, int channels, int bitsPerSample, int samplesPerSec) override;
  BOOL SetFormat(int channels, int bitsPerSample, int samplesPerSec) override;

  // Starts the player thread on the first call; TRUE when it runs.
  BOOL StartThread();
  clientkit::WAVEFORMATEX Format() const { return m_format; }
  bool DeviceOpen() const { return m_open.load(); }

 private:
  struct Thread;
  void Run(Thread* t);
  void OnMessage(const clientkit::MSG& msg);
  void OnOpenDevice();
  void OnCloseDevice();
  void OnPlayBuffer(clientkit::WAVEHDR* block);
  void OnResetDevice();
  void OnWaveDone(clientkit::WAVEHDR* block);
  BOOL Post(UINT msg, clientkit::LPARAM lParam);

  clientkit::WAVEFORMATEX m_format;
  std::atomic<bool> m_open{false};
  clientkit::HWAVEOUT m_device = nullptr;  // player thread only
  bool m_everOpened = false;               // player thread only
  CQvEvent m_written{FALSE};
  std::mutex m_startLock;
  std::shared_ptr<Thread> m_thread;
  std::atomic<DWORD> m_threadId{0};
};

}  // namespace chimer
