/*
 * Turns play, pause, reset, open and close calls into messages for a sound thread, the only one
 * that touches the wave-out device. The calls go out through Post, and Run's loop hands each
 * message to OnMessage. A block made in Play travels as a message parameter, goes to the device
 * and comes back as MM_WOM_DONE to be freed. m_format stays on the caller's side and reaches the
 * sound thread only as a heap copy inside an open request.
 */
#include "Replon/engine/PlaySound.h"

#include <cstring>
#include <new>

namespace replon {

using namespace clientkit;

CPlaySound::CPlaySound() {
  // Mono, 16000 samples a second of 16 bits: 2 bytes a sample, so 32000 bytes a second.
  m_format = WAVEFORMATEX{WAVE_FORMAT_PCM, 1, 16000, 32000, 2, 16, 0};
  m_thread = std::thread([this] { Run(); });
  // Run sets the event once the thread id is stored; without the wait an early Post would still
  // read id 0.
  m_started.Wait(INFINITE);
}

CPlaySound::~CPlaySound() {
  PostThreadMessage(m_threadId.load(), WM_QUIT, 0, 0);
  m_thread.join();
}

void CPlaySound::Run() {
  CMessageLoop loop;
  loop.SetThreadMessageProc([this](const MSG& msg) { OnMessage(msg); });
  m_threadId = loop.Id();
  m_started.Set();
  loop.Run();
  // ExitInstance: the device closes; the blocks it gave back are freed.
  CloseDevice();
  m_threadId = 0;
  // The reset in CloseDevice may have queued more MM_WOM_DONE messages after the loop ended; this
  // pass frees their blocks.
  loop.DispatchPending();
}

void CPlaySound::Post(UINT msg, LPARAM lParam) {
  if (PostThreadMessage(m_threadId.load(), msg, 0, lParam)) return;
  // A failed post leaves the parameter without an owner, so it is freed here by the type its
  // message implies.
  if (msg == WM_SOUND_PLAY) FreeWaveBlock(reinterpret_cast<WAVEHDR*>(lParam));
  if (msg == WM_SOUND_OPEN) delete reinterpret_cast<WAVEFORMATEX*>(lParam);
}

// The open carries the format as it is now: the engine thread may change
// it again before the sound thread gets to the request.
void CPlaySound::Open() { Post(WM_SOUND_OPEN, reinterpret_cast<LPARAM>(new WAVEFORMATEX(m_format))); }
void CPlaySound::Close() { Post(WM_SOUND_CLOSE, 0); }
void CPlaySound::Pause() { Post(WM_SOUND_PAUSE, 0); }
void CPlaySound::Reset() { Post(WM_SOUND_RESET, 0); }

void CPlaySound::SetFormat(int channels, int bitsPerSample, int samplesPerSec) {
  m_format.wBitsPerSample = static_cast<WORD>(bitsPerSample);
  // Stereo at 16 bits gives 16 / 8 * 2 = 4 bytes; at 8000 samples a second the average below is
  // 32000.
  m_format.nBlockAlign = static_cast<WORD>(bitsPerSample / 8 * channels);
  m_format.nSamplesPerSec = static_cast<DWORD>(samplesPerSec);
  m_format.nChannels = static_cast<WORD>(channels);
  m_format.nAvgBytesPerSec = m_format.nSamplesPerSec * m_format.nBlockAlign;
}

void CPlaySound::Play(const BYTE* data, int length, int channels, int bitsPerSample, int samplesPerSec) {
  if (data == nullptr || length <= 0) return;
  if (channels != m_format.nChannels || bitsPerSample != m_format.wBitsPerSample ||
      static_cast<DWORD>(samplesPerSec) != m_format.nSamplesPerSec) {
    SetFormat(channels, bitsPerSample, samplesPerSec);
    // Both go into the queue ahead of the block, so the device is reopened before the block's turn
    // comes.
    Close();
    Open();
  }
  WAVEHDR* block = NewWaveBlock(data, static_cast<DWORD>(length));
  if (block == nullptr) return;
  Post(WM_SOUND_PLAY, reinterpret_cast<LPARAM>(block));
}

void CPlaySound::CloseDevice() {
  if (m_device == nullptr) return;
  waveOutReset(m_device);
  // A failed close keeps the handle, and a later open then restarts that device.
  if (waveOutClose(m_device) == MMSYSERR_NOERROR) m_device = nullptr;
}

void CPlaySound::OnMessage(const MSG& msg) {
  switch (msg.message) {
    case WM_SOUND_OPEN: {
      std::unique_ptr<WAVEFORMATEX> format(reinterpret_cast<WAVEFORMATEX*>(msg.lParam));
      if (m_device != nullptr) {
        waveOutRestart(m_device);
      } else if (format) {
        const DWORD self = m_threadId.load();
        HWAVEOUT device = nullptr;
        // The callback keeps the thread id by value and only posts the block back, leaving the
        // unprepare to the sound thread.
        if (waveOutOpen(&device, format.get(), [self](WAVEHDR* block) {
              if (!PostThreadMessage(self, MM_WOM_DONE, 0, reinterpret_cast<LPARAM>(block))) FreeWaveBlock(block);
            }) == MMSYSERR_NOERROR)
          m_device = device;
      }
      break;
    }
    case WM_SOUND_CLOSE: CloseDevice(); break;
    case WM_SOUND_PLAY: {
      auto* block = reinterpret_cast<WAVEHDR*>(msg.lParam);
      if (m_device == nullptr || waveOutPrepareHeader(m_device, block, sizeof(WAVEHDR)) != MMSYSERR_NOERROR ||
          waveOutWrite(m_device, block, sizeof(WAVEHDR)) != MMSYSERR_NOERROR)
        FreeWaveBlock(block);
      break;
    }
    case WM_SOUND_PAUSE:
      if (m_device != nullptr) waveOutPause(m_device);
      break;
    case WM_SOUND_RESET:
      if (m_device != nullptr) waveOutReset(m_device);
      break;
    case MM_WOM_DONE: {
      auto* block = reinterpret_cast<WAVEHDR*>(msg.lParam);
      if (m_device != nullptr) waveOutUnprepareHeader(m_device, block, sizeof(WAVEHDR));
      FreeWaveBlock(block);
      break;
    }
    default: break;
  }
}

}  // namespace replon
