#include "Vistel/viewer/AlarmSound.h"

#include <cstring>
#include <fstream>
#include <utility>

namespace vistel {

namespace ck = clientkit;

namespace {

uint32_t Le32(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return u[0] | (u[1] << 8) | (u[2] << 16) | (static_cast<uint32_t>(u[3]) << 24);
}
uint16_t Le16(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return static_cast<uint16_t>(u[0] | (u[1] << 8));
}

}  // namespace

bool ReadWaveFile(const std::string& path, ck::WAVEFORMATEX& format, std::string& samples, uint64_t maxBytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 12 || static_cast<uint64_t>(size) > maxBytes) return false;
  in.seekg(0);
  std::string file(static_cast<size_t>(size), '\0');
  if (!in.read(&file[0], size)) return false;
  if (file.compare(0, 4, "RIFF") != 0 || file.compare(8, 4, "WAVE") != 0) return false;
  bool haveFormat = false;
  size_t at = 12;
  while (at + 8 <= file.size()) {
    const std::string id = file.substr(at, 4);
    const uint64_t length = Le32(&file[at + 4]);
    const size_t body = at + 8;
    if (length > file.size() - body) return false;  // cut
    if (id == "fmt ") {
      if (length < 16) return false;
      const char* f = &file[body];
      format = ck::WAVEFORMATEX{Le16(f), Le16(f + 2), Le32(f + 4), Le32(f + 8), Le16(f + 12), Le16(f + 14), 0};
      if (format.wFormatTag != ck::WAVE_FORMAT_PCM) return false;
      haveFormat = true;
    } else if (id == "data") {
      if (!haveFormat || length == 0) return false;
      samples = file.substr(body, static_cast<size_t>(length));
      return true;
    }
    at = body + static_cast<size_t>(length) + (length & 1);
  }
  return false;
}

// The looping block and its flag, shared with the done callback.
struct CAlarmSound::Loop {
  std::atomic<bool> looping{true};
  std::atomic<ck::HWAVEOUT> device{nullptr};
  ck::WAVEHDR* block = nullptr;
};

CAlarmSound::~CAlarmSound() { Stop(); }

bool CAlarmSound::PlayLooping(const std::string& path) {
  Stop();
  ck::WAVEFORMATEX format{};
  std::string samples;
  if (!ReadWaveFile(path, format, samples)) return false;
  auto loop = std::make_shared<Loop>();
  loop->block = ck::NewWaveBlock(samples.data(), static_cast<DWORD>(samples.size()));
  if (loop->block == nullptr) return false;
  Loop* raw = loop.get();
  // The device ends before the loop record: Stop closes it first.
  ck::HWAVEOUT device = nullptr;
  if (ck::waveOutOpen(&device, &format, [raw](ck::WAVEHDR* block) {
        ck::HWAVEOUT d = raw->device.load();
        if (raw->looping.load() && d != nullptr) ck::waveOutWrite(d, block, sizeof *block);
      }) != ck::MMSYSERR_NOERROR) {
    ck::FreeWaveBlock(loop->block);
    return false;
  }
  ck::waveOutPrepareHeader(device, loop->block, sizeof *loop->block);
  loop->device = device;
  if (ck::waveOutWrite(device, loop->block, sizeof *loop->block) != ck::MMSYSERR_NOERROR) {
    loop->looping = false;
    ck::waveOutUnprepareHeader(device, loop->block, sizeof *loop->block);
    ck::waveOutClose(device);
    ck::FreeWaveBlock(loop->block);
    return false;
  }
  m_device = device;
  m_loop = std::move(loop);
  return true;
}

void CAlarmSound::Stop() {
  if (m_device == nullptr) return;
  m_loop->looping = false;
  // A done callback that read the flag just before may queue the block
  // once more: reset until the device lets itself be closed.
  do {
    ck::waveOutReset(m_device);
    ck::waveOutUnprepareHeader(m_device, m_loop->block, sizeof *m_loop->block);
  } while (ck::waveOutClose(m_device) == ck::WAVERR_STILLPLAYING);
  ck::FreeWaveBlock(m_loop->block);
  m_loop.reset();
  m_device = nullptr;
}

void CAlarmTicker::Tick(int enabled, int fileType, const std::string& userFile, bool alarmActive) {
  if (!enabled) {
    Stop();
    return;
  }
  if (!m_bPlaying && alarmActive) {
    m_playingFile = fileType == 0 ? m_folder + "/alarm.wav" : userFile;
    m_sound.PlayLooping(m_playingFile);
    m_bPlaying = true;
  } else if (m_bPlaying && !alarmActive) {
    Stop();
  }
}

void CAlarmTicker::Stop() {
  m_sound.Stop();
  m_bPlaying = false;
}

}  // namespace vistel
