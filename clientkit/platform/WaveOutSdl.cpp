// The SDL2 back-end of the wave-out layer: the one file of the client
// layers that includes SDL's audio header.
#include <SDL.h>

#include <cstring>
#include <deque>
#include <mutex>

#include "clientkit/platform/WaveOut.h"

namespace clientkit {

namespace {

// SDL's audio subsystem is counted: each open device holds it once.
std::mutex g_sdlMu;

class SdlDevice : public IWaveOutDevice {
 public:
  SdlDevice(WaveDoneProc done) : m_done(std::move(done)) {}
  ~SdlDevice() override {
    if (m_id != 0) SDL_CloseAudioDevice(m_id);
    std::lock_guard<std::mutex> g(g_sdlMu);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  MMRESULT Start(const WAVEFORMATEX& format) {
    SDL_AudioSpec want;
    SDL_zero(want);
    want.freq = static_cast<int>(format.nSamplesPerSec);
    want.format = format.wBitsPerSample == 8 ? AUDIO_U8 : AUDIO_S16LSB;
    want.channels = static_cast<Uint8>(format.nChannels);
    want.samples = 1024;
    want.callback = &SdlDevice::Callback;
    want.userdata = this;
    SDL_AudioSpec have;
    // SDL converts anything the device cannot take as it is.
    m_id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (m_id == 0) return MMSYSERR_NODRIVER;
    m_silence = have.silence;
    SDL_PauseAudioDevice(m_id, 0);
    return MMSYSERR_NOERROR;
  }

  MMRESULT Write(WAVEHDR* block) override {
    SDL_LockAudioDevice(m_id);
    m_queue.push_back(block);
    SDL_UnlockAudioDevice(m_id);
    return MMSYSERR_NOERROR;
  }

  MMRESULT Pause(bool paused) override {
    SDL_PauseAudioDevice(m_id, paused ? 1 : 0);
    return MMSYSERR_NOERROR;
  }

  MMRESULT Reset() override {
    std::deque<WAVEHDR*> blocks;
    SDL_LockAudioDevice(m_id);
    blocks.swap(m_queue);
    m_offset = 0;
    SDL_UnlockAudioDevice(m_id);
    for (WAVEHDR* b : blocks) m_done(b);
    return MMSYSERR_NOERROR;
  }

 private:
  // On SDL's audio thread, with the device locked.
  static void Callback(void* user, Uint8* stream, int len) {
    auto* self = static_cast<SdlDevice*>(user);
    while (len > 0) {
      if (self->m_queue.empty()) {
        memset(stream, self->m_silence, static_cast<size_t>(len));
        return;
      }
      WAVEHDR* block = self->m_queue.front();
      const DWORD left = block->dwBufferLength - self->m_offset;
      const DWORD n = left < static_cast<DWORD>(len) ? left : static_cast<DWORD>(len);
      memcpy(stream, block->lpData + self->m_offset, n);
      stream += n;
      len -= static_cast<int>(n);
      self->m_offset += n;
      if (self->m_offset >= block->dwBufferLength) {
        self->m_queue.pop_front();
        self->m_offset = 0;
        self->m_done(block);
      }
    }
  }

  WaveDoneProc m_done;
  SDL_AudioDeviceID m_id = 0;
  Uint8 m_silence = 0;
  std::deque<WAVEHDR*> m_queue;  // under the device lock
  DWORD m_offset = 0;            // bytes of the front block already played
};

class SdlBackend : public IWaveOutBackend {
 public:
  MMRESULT Open(const WAVEFORMATEX& format, WaveDoneProc done, std::unique_ptr<IWaveOutDevice>& device) override {
    {
      std::lock_guard<std::mutex> g(g_sdlMu);
      if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return MMSYSERR_NODRIVER;
    }
    auto d = std::make_unique<SdlDevice>(std::move(done));
    const MMRESULT rc = d->Start(format);
    if (rc != MMSYSERR_NOERROR) return rc;
    device = std::move(d);
    return MMSYSERR_NOERROR;
  }
};

}  // namespace

IWaveOutBackend& SdlWaveOut() {
  static SdlBackend backend;
  return backend;
}

}  // namespace clientkit
