#include "Chimer/PlaySound.h"

#include <stdio.h>

#include <cstring>
#include <new>

#include "base/ThreadName_linux.h"
#include "clientkit/platform/ThreadPriority.h"

namespace chimer {

using namespace clientkit;

struct CPlaySound::Thread {
  std::thread thread;
  CQvEvent started{TRUE};
  CQvEvent ended{TRUE};
};

CPlaySound::CPlaySound() {
  m_format = WAVEFORMATEX{};
  m_format.wFormatTag = WAVE_FORMAT_PCM;
  m_format.nChannels = 1;
  m_format.nSamplesPerSec = 16000;
  m_format.nAvgBytesPerSec = 32000;
  m_format.nBlockAlign = 2;
  m_format.wBitsPerSample = 16;
  m_format.cbSize = 0;
}

CPlaySound::~CPlaySound() {
  std::shared_ptr<Thread> t;
  {
    std::lock_guard<std::mutex> g(m_startLock);
    t = std::move(m_thread);
  }
  if (!t) return;
  PostThreadMessage(m_threadId.load(), WM_QUIT, 0, 0);
  if (t->ended.TimedWait(5000)) {
    t->thread.join();
    return;
  }
  // No forced end exists, and the library cannot stay mapped once its
  // unload has begun: say so, and wait on rather than unmap running code.
  fprintf(stderr, "sound player thread did not end within 5000 ms; waiting for it\n");
  t->thread.join();
}

BOOL CPlaySound::StartThread() {
  std::lock_guard<std::mutex> g(m_startLock);
  if (m_thread) return TRUE;
  auto t = std::make_shared<Thread>();
  try {
    t->thread = std::thread([this, t] { Run(t.get()); });
  } catch (...) {
    return FALSE;
  }
  t->started.Wait(INFINITE);
  // Highest priority where the system allows it; a plain thread otherwise.
  RunRoundRobin(t->thread);
  m_thread = std::move(t);
  return TRUE;
}

void CPlaySound::Run(Thread* t) {
  QvNameThisThread("chimer-player");
  {
    CMessageLoop loop;
    loop.SetThreadMessageProc([this](const MSG& msg) { OnMessage(msg); });
    m_threadId = loop.Id();
    t->started.Set();
    loop.Run();
    // ExitInstance: close a device that was ever opened, then free the
    // blocks the close gave back.
    if (m_everOpened) OnCloseDevice();
    m_threadId = 0;
    loop.DispatchPending();
  }
  t->ended.Set();
}

BOOL CPlaySound::Post(UINT msg, LPARAM lParam) {
  const DWORD id = m_threadId.load();
  return id != 0 && PostThreadMessage(id, msg, 0, lParam);
}

BOOL CPlaySound::Open() { return Post(WM_CHIMER_OPEN, 0); }
BOOL CPlaySound::Close() { return Post(WM_CHIMER_CLOSE, 0); }
BOOL CPlaySound::Reset() { return Post(WM_CHIMER_RESET, 0); }

BOOL CPlaySound::SetFormat(int channels, int bitsPerSample, int samplesPerSec) {
  m_format.wBitsPerSample = static_cast<WORD>(bitsPerSample);
  m_format.nBlockAlign = static_cast<WORD>((bitsPerSample / 8) * channels);
  m_format.nSamplesPerSec = static_cast<DWORD>(samplesPerSec);
  m_format.nChannels = static_cast<WORD>(channels);
  m_format.nAvgBytesPerSec = static_cast<DWORD>(m_format.nBlockAlign) * m_format.nSamplesPerSec;
  Close();
  return Open();
}

void CPlaySound::Play(const BYTE* data, int length, int channels, int bitsPerSample, int samplesPerSec) {
  if (!m_open.load() || data == nullptr || length <= 0) return;
  if (channels != m_format.nChannels || bitsPerSample != m_format.wBitsPerSample ||
      static_cast<DWORD>(samplesPerSec) != m_format.nSamplesPerSec)
    SetFormat(channels, bitsPerSample, samplesPerSec);
  WAVEHDR* block = NewWaveBlock(data, static_cast<DWORD>(length));
  if (block == nullptr) return;
  if (!Post(WM_CHIMER_PLAY, reinterpret_cast<LPARAM>(block))) {
    FreeWaveBlock(block);
    return;
  }
  m_written.Wait(INFINITE);
}

void CPlaySound::OnMessage(const MSG& msg) {
  switch (msg.message) {
    case WM_CHIMER_OPEN: OnOpenDevice(); break;
    case WM_CHIMER_CLOSE: OnCloseDevice(); break;
    case WM_CHIMER_PLAY: OnPlayBuffer(reinterpret_cast<WAVEHDR*>(msg.lParam)); break;
    case WM_CHIMER_RESET: OnResetDevice(); break;
    case MM_WOM_DONE: OnWaveDone(reinterpret_cast<WAVEHDR*>(msg.lParam)); break;
    default: break;
  }
}

void CPlaySound::OnOpenDevice() {
  if (m_open) return;
  const DWORD self = m_threadId.load();
  // The device's completions come back to this thread as MM_WOM_DONE; a
  // block whose thread is gone is freed where it comes back.
  WaveDoneProc done = [self](WAVEHDR* block) {
    if (!PostThreadMessage(self, MM_WOM_DONE, 0, reinterpret_cast<LPARAM>(block))) FreeWaveBlock(block);
  };
  HWAVEOUT device = nullptr;
  if (waveOutOpen(&device, &m_format, std::move(done)) != MMSYSERR_NOERROR) return;
  m_device = device;
  m_everOpened = true;
  m_open = true;
}

void CPlaySound::OnCloseDevice() {
  if (!m_open) return;
  if (waveOutReset(m_device) != MMSYSERR_NOERROR) return;
  if (waveOutClose(m_device) != MMSYSERR_NOERROR) return;
  // The closed handle is gone: blocks still on their way back are freed
  // without it.
  m_device = nullptr;
  m_open = false;
}

void CPlaySound::OnPlayBuffer(WAVEHDR* block) {
  bool queued = false;
  if (m_open && block != nullptr) {
    if (waveOutPrepareHeader(m_device, block, sizeof(WAVEHDR)) == MMSYSERR_NOERROR &&
        waveOutWrite(m_device, block, sizeof(WAVEHDR)) == MMSYSERR_NOERROR)
      queued = true;
  }
  // A block the device did not take comes back nowhere: freed here.
  if (!queued) FreeWaveBlock(block);
  m_written.Set();
}

void CPlaySound::OnResetDevice() {
  if (m_open) waveOutReset(m_device);
}

void CPlaySound::OnWaveDone(WAVEHDR* block) {
  if (block == nullptr) return;
  if (m_device != nullptr) waveOutUnprepareHeader(m_device, block, sizeof(WAVEHDR));
  FreeWaveBlock(block);
}

}  // namespace chimer
