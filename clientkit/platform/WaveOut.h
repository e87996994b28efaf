// Wave-out sound in the shape of the Windows calls the sound library was
// written against: open a device for a PCM format, write blocks (WAVEHDR),
// get each block back as done, reset to get every queued block back at
// once, close.
//
// Back-ends: SDL2 (the default; SDL_AUDIODRIVER picks the system's sound
// service) and a null device that records the blocks it is given and
// completes them only when told (tests, and machines without sound). The
// platform setting soundBackend ("sdl" or "null") picks one; a test may also
// install its own.
//
// The done callback runs on a thread of the back-end (or, for the null
// device, the thread that completes blocks, and the thread of Reset): it
// must only hand the block on, e.g. post it to its owner's loop.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/Types.h"

namespace clientkit {

typedef UINT MMRESULT;
constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_ERROR = 1;
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
constexpr MMRESULT MMSYSERR_NODRIVER = 6;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr MMRESULT WAVERR_BADFORMAT = 32;
constexpr MMRESULT WAVERR_STILLPLAYING = 33;
constexpr MMRESULT WAVERR_UNPREPARED = 34;

constexpr WORD WAVE_FORMAT_PCM = 1;
constexpr DWORD WHDR_DONE = 0x1;
constexpr DWORD WHDR_PREPARED = 0x2;
constexpr DWORD WHDR_INQUEUE = 0x10;

struct WAVEFORMATEX {
  WORD wFormatTag;
  WORD nChannels;
  DWORD nSamplesPerSec;
  DWORD nAvgBytesPerSec;
  WORD nBlockAlign;
  WORD wBitsPerSample;
  WORD cbSize;
};

struct WAVEHDR {
  char* lpData;
  DWORD dwBufferLength;
  DWORD dwBytesRecorded;
  uintptr_t dwUser;
  DWORD dwFlags;
  DWORD dwLoops;
  WAVEHDR* lpNext;
  uintptr_t reserved;
};

using WaveDoneProc = std::function<void(WAVEHDR* block)>;

// A block of its own for a copy of length bytes of data (null when out of
// memory), and its release: the players' blocks are made and freed so.
WAVEHDR* NewWaveBlock(const void* data, DWORD length);
void FreeWaveBlock(WAVEHDR* block);

// One open device of a back-end.
class IWaveOutDevice {
 public:
  virtual ~IWaveOutDevice() = default;
  // Queues the block to play after those before it.
  virtual MMRESULT Write(WAVEHDR* block) = 0;
  // Stops playing; every queued block comes back done before it returns.
  virtual MMRESULT Reset() = 0;
  // Holds playing (queued blocks stay) or goes on from where it stopped.
  virtual MMRESULT Pause(bool paused) {
    (void)paused;
    return MMSYSERR_NOERROR;
  }
};

class IWaveOutBackend {
 public:
  virtual ~IWaveOutBackend() = default;
  virtual MMRESULT Open(const WAVEFORMATEX& format, WaveDoneProc done, std::unique_ptr<IWaveOutDevice>& device) = 0;
};

// The back-end in force: the installed one, else the setting's.
IWaveOutBackend& WaveOutBackend();
// Installs backend (not owned; null goes back to the setting).
void SetWaveOutBackend(IWaveOutBackend* backend);
// The SDL2 back-end of the process.
IWaveOutBackend& SdlWaveOut();

class CWaveOut;
typedef CWaveOut* HWAVEOUT;

// The device calls. Open checks the format: PCM, 1 or 2 channels, 8 or 16
// bits, a rate above 0, nBlockAlign and nAvgBytesPerSec consistent.
MMRESULT waveOutOpen(HWAVEOUT* device, const WAVEFORMATEX* format, WaveDoneProc done);
MMRESULT waveOutPrepareHeader(HWAVEOUT device, WAVEHDR* block, UINT size);
MMRESULT waveOutUnprepareHeader(HWAVEOUT device, WAVEHDR* block, UINT size);
MMRESULT waveOutWrite(HWAVEOUT device, WAVEHDR* block, UINT size);
MMRESULT waveOutReset(HWAVEOUT device);
MMRESULT waveOutPause(HWAVEOUT device);
MMRESULT waveOutRestart(HWAVEOUT device);
// WAVERR_STILLPLAYING while blocks are queued.
MMRESULT waveOutClose(HWAVEOUT device);

// The null back-end: plays nothing, keeps what it was given.
class CNullWaveOut : public IWaveOutBackend {
 public:
  struct Block {
    WAVEFORMATEX format;
    std::string bytes;
  };

  MMRESULT Open(const WAVEFORMATEX& format, WaveDoneProc done, std::unique_ptr<IWaveOutDevice>& device) override;

  // Later opens fail (MMSYSERR_NODRIVER) while set.
  void SetFailOpen(bool fail);
  // Completes up to count queued blocks in order (all when negative) on the
  // calling thread; returns how many.
  int CompleteBlocks(int count = -1);
  int QueuedBlocks();
  // Every block written since the last Clear, in order.
  std::vector<Block> Written();
  // Formats of the successful opens, in order.
  std::vector<WAVEFORMATEX> Opens();
  int OpenDevices();
  void Clear();

 private:
  class Device;
  friend class Device;

  std::mutex m_mu;
  bool m_failOpen = false;
  std::vector<Block> m_written;
  std::vector<WAVEFORMATEX> m_opens;
  std::vector<Device*> m_devices;
};

// The null back-end of the process (the one the "null" setting picks).
CNullWaveOut& NullWaveOut();

}  // namespace clientkit
