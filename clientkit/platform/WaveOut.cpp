/*
 * Plays PCM blocks through an exchangeable back-end and tracks each block's flags and how many
 * blocks are still out. waveOutOpen wraps the caller's done callback and hands it to the back-end
 * in force; waveOutWrite marks and counts a block, and the wrapper reverses that when the block
 * comes back. Blocks are prepared before they are written, and unprepare and close refuse while
 * blocks are queued, so a reset comes before them to stop early. The null back-end guards its
 * devices, queues and records with one lock and releases it before running callbacks.
 */
#include "clientkit/platform/WaveOut.h"

#include <atomic>
#include <cstring>
#include <deque>
#include <new>

#include "clientkit/platform/PlatformSettings.h"

namespace clientkit {

class CWaveOut {
 public:
  std::unique_ptr<IWaveOutDevice> device;
  // Blocks written and not yet returned; atomic because the writing thread and the back-end's
  // callback thread both change it.
  std::atomic<int> queued{0};
};

namespace {

std::atomic<IWaveOutBackend*> g_backend{nullptr};

// Both derived fields must match exactly: 16-bit stereo at 22050 Hz needs nBlockAlign 4 and
// nAvgBytesPerSec 88200.
bool FormatOk(const WAVEFORMATEX& f) {
  return f.wFormatTag == WAVE_FORMAT_PCM && (f.nChannels == 1 || f.nChannels == 2) &&
         (f.wBitsPerSample == 8 || f.wBitsPerSample == 16) && f.nSamplesPerSec > 0 &&
         f.nBlockAlign == f.nChannels * f.wBitsPerSample / 8 && f.nAvgBytesPerSec == f.nBlockAlign * f.nSamplesPerSec;
}

}  // namespace

WAVEHDR* NewWaveBlock(const void* data, DWORD length) {
  auto* block = new (std::nothrow) WAVEHDR{};
  if (block == nullptr) return nullptr;
  // An empty block still gets one byte, so lpData is never null and waveOutPrepareHeader accepts
  // it.
  block->lpData = new (std::nothrow) char[length > 0 ? length : 1];
  if (block->lpData == nullptr) {
    delete block;
    return nullptr;
  }
  if (length > 0) memcpy(block->lpData, data, length);
  block->dwBufferLength = length;
  return block;
}

void FreeWaveBlock(WAVEHDR* block) {
  if (block == nullptr) return;
  delete[] block->lpData;
  delete block;
}

// Chosen afresh at each call, but waveOutOpen is the one that asks: a device already open stays
// with the back-end that made it.
IWaveOutBackend& WaveOutBackend() {
  IWaveOutBackend* b = g_backend.load();
  if (b != nullptr) return *b;
  if (GetPlatformSettings().soundBackend == "null") return NullWaveOut();
  return SdlWaveOut();
}

void SetWaveOutBackend(IWaveOutBackend* backend) { g_backend = backend; }

MMRESULT waveOutOpen(HWAVEOUT* device, const WAVEFORMATEX* format, WaveDoneProc done) {
  if (device == nullptr || format == nullptr) return MMSYSERR_INVALPARAM;
  if (!FormatOk(*format)) return WAVERR_BADFORMAT;
  auto handle = std::make_unique<CWaveOut>();
  // The callback needs the address before the device exists. A successful open releases the handle
  // to the caller at this same address; a failed one frees it.
  CWaveOut* raw = handle.get();
  // Every block comes back through here: marked done before its owner sees it.
  WaveDoneProc wrapped = [raw, done](WAVEHDR* block) {
    block->dwFlags = (block->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    --raw->queued;
    if (done) done(block);
  };
  const MMRESULT rc = WaveOutBackend().Open(*format, std::move(wrapped), handle->device);
  if (rc != MMSYSERR_NOERROR) return rc;
  *device = handle.release();
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutPrepareHeader(HWAVEOUT device, WAVEHDR* block, UINT) {
  if (device == nullptr) return MMSYSERR_INVALHANDLE;
  if (block == nullptr || block->lpData == nullptr) return MMSYSERR_INVALPARAM;
  block->dwFlags |= WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT device, WAVEHDR* block, UINT) {
  if (device == nullptr) return MMSYSERR_INVALHANDLE;
  if (block == nullptr) return MMSYSERR_INVALPARAM;
  if ((block->dwFlags & WHDR_INQUEUE) != 0) return WAVERR_STILLPLAYING;
  block->dwFlags &= ~WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutWrite(HWAVEOUT device, WAVEHDR* block, UINT) {
  if (device == nullptr) return MMSYSERR_INVALHANDLE;
  if (block == nullptr) return MMSYSERR_INVALPARAM;
  if ((block->dwFlags & WHDR_PREPARED) == 0) return WAVERR_UNPREPARED;
  // PREPARED survives a round trip, so a finished block can be written again without preparing it:
  // flags go 0x2 when prepared, 0x12 when queued, 0x3 when done.
  block->dwFlags = (block->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
  // Flag and count are set before Write because the back-end may complete the block on its own
  // thread before Write returns; a refused block never comes back, so both are undone here.
  ++device->queued;
  const MMRESULT rc = device->device->Write(block);
  if (rc != MMSYSERR_NOERROR) {
    block->dwFlags &= ~WHDR_INQUEUE;
    --device->queued;
  }
  return rc;
}

MMRESULT waveOutReset(HWAVEOUT device) {
  if (device == nullptr) return MMSYSERR_INVALHANDLE;
  return device->device->Reset();
}

MMRESULT waveOutPause(HWAVEOUT device) {
  if (device == nullptr) return MMSYSERR_INVALHANDLE;
  return device->device->Pause(true);
}

MMRESULT waveOutRestart(HWAVEOUT device) {
  if (device == nullptr) return MMSYSERR_INVALHANDLE;
  return device->device->Pause(false);
}

MMRESULT waveOutClose(HWAVEOUT device) {
  if (device == nullptr) return MMSYSERR_INVALHANDLE;
  // A queued block's callback still uses this handle, so deleting it now would leave that callback
  // a dangling pointer.
  if (device->queued.load() > 0) return WAVERR_STILLPLAYING;
  delete device;
  return MMSYSERR_NOERROR;
}

// The null back-end.

class CNullWaveOut::Device : public IWaveOutDevice {
 public:
  Device(CNullWaveOut& owner, const WAVEFORMATEX& format, WaveDoneProc done)
      : m_owner(owner), m_format(format), m_done(std::move(done)) {}
  // Unlists the device so that CompleteBlocks and the counters no longer reach it.
  ~Device() override {
    std::lock_guard<std::mutex> g(m_owner.m_mu);
    auto& d = m_owner.m_devices;
    for (auto it = d.begin(); it != d.end(); ++it) {
      if (*it == this) {
        d.erase(it);
        break;
      }
    }
  }

  MMRESULT Write(WAVEHDR* block) override {
    std::lock_guard<std::mutex> g(m_owner.m_mu);
    // The bytes are copied at write time, so the record outlives the block, which its owner may
    // free once done.
    m_owner.m_written.push_back(Block{m_format, std::string(block->lpData, block->dwBufferLength)});
    m_queue.push_back(block);
    return MMSYSERR_NOERROR;
  }

  MMRESULT Reset() override {
    std::deque<WAVEHDR*> blocks;
    {
      std::lock_guard<std::mutex> g(m_owner.m_mu);
      // Taking the whole queue under the lock lets the callbacks run without it: a callback that
      // writes again would otherwise deadlock on m_mu, and its new block now waits in the emptied
      // queue.
      blocks.swap(m_queue);
    }
    for (WAVEHDR* b : blocks) m_done(b);
    return MMSYSERR_NOERROR;
  }

  // Under the owner's lock: takes up to count queued blocks.
  void Take(int& count, std::vector<std::pair<Device*, WAVEHDR*>>& out) {
    // count is shared by the devices in turn: with 3 asked for and queues of 2 and 4, the first
    // gives 2 and the second 1. A negative count is never lowered, so it empties every queue.
    while (count != 0 && !m_queue.empty()) {
      out.emplace_back(this, m_queue.front());
      m_queue.pop_front();
      if (count > 0) --count;
    }
  }
  int Queued() const { return static_cast<int>(m_queue.size()); }
  void Done(WAVEHDR* block) { m_done(block); }

 private:
  CNullWaveOut& m_owner;
  WAVEFORMATEX m_format;
  WaveDoneProc m_done;
  std::deque<WAVEHDR*> m_queue;
};

MMRESULT CNullWaveOut::Open(const WAVEFORMATEX& format, WaveDoneProc done, std::unique_ptr<IWaveOutDevice>& device) {
  std::lock_guard<std::mutex> g(m_mu);
  if (m_failOpen) return MMSYSERR_NODRIVER;
  auto* d = new Device(*this, format, std::move(done));
  // The list only borrows the device; the caller's unique_ptr owns it, and its destructor takes it
  // off the list.
  m_devices.push_back(d);
  m_opens.push_back(format);
  device.reset(d);
  return MMSYSERR_NOERROR;
}

void CNullWaveOut::SetFailOpen(bool fail) {
  std::lock_guard<std::mutex> g(m_mu);
  m_failOpen = fail;
}

int CNullWaveOut::CompleteBlocks(int count) {
  std::vector<std::pair<Device*, WAVEHDR*>> done;
  {
    std::lock_guard<std::mutex> g(m_mu);
    for (Device* d : m_devices) d->Take(count, done);
  }
  // A device is not closed while it has queued blocks, so it outlives this.
  for (auto& [device, block] : done) device->Done(block);
  return static_cast<int>(done.size());
}

int CNullWaveOut::QueuedBlocks() {
  std::lock_guard<std::mutex> g(m_mu);
  int n = 0;
  for (Device* d : m_devices) n += d->Queued();
  return n;
}

std::vector<CNullWaveOut::Block> CNullWaveOut::Written() {
  std::lock_guard<std::mutex> g(m_mu);
  return m_written;
}

std::vector<WAVEFORMATEX> CNullWaveOut::Opens() {
  std::lock_guard<std::mutex> g(m_mu);
  return m_opens;
}

int CNullWaveOut::OpenDevices() {
  std::lock_guard<std::mutex> g(m_mu);
  return static_cast<int>(m_devices.size());
}

// Resets the records and the forced failure only; open devices and their queued blocks stay.
void CNullWaveOut::Clear() {
  std::lock_guard<std::mutex> g(m_mu);
  m_written.clear();
  m_opens.clear();
  m_failOpen = false;
}

CNullWaveOut& NullWaveOut() {
  // Never destroyed: a sound library's player thread may still close its
  // device while the process exits.
  static CNullWaveOut* backend = new CNullWaveOut;
  return *backend;
}

}  // namespace clientkit
