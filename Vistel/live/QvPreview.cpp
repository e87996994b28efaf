/*
 * Draws the pictures of the live channels into the output windows and hands decoded sound to the
 * sound device. A decoder thread puts a picture into its channel's slot with a due time and wakes
 * the preview thread; there Render asks the callback registered for an output for its layout,
 * draws if something shown changed, and works out when to look next. The preview lock guards the
 * outputs, and a channel's own lock its size, slot and fisheye state; where both are held, the
 * preview lock is taken first. Nothing is drawn until AttachWindow has been called with first set,
 * which makes the tables and starts the thread.
 */
#include "Vistel/live/QvPreview.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "Vistel/live/SoundDevice.h"

namespace vistel {

using clientkit::CCritSecLock;
using clientkit::CD3DSystem;
using clientkit::RECT;

// Negative counts are taken as 0. The outputs get their render systems here, but these draw
// nothing until AttachWindow gives them a window.
CQvPreview::CQvPreview(int outputCount, int channelCount)
    : m_outputs(static_cast<size_t>(std::max(outputCount, 0))), m_nChannels(std::max(channelCount, 0)) {
  for (int i = 0; i < m_nChannels; ++i) m_channels.push_back(std::make_unique<Channel>());
  for (Output& o : m_outputs) o.render = std::make_unique<CD3DSystem>(m_nChannels);
  m_pSound = vistel::GetSoundDevice();
}

CQvPreview::~CQvPreview() {
  // From here on PlayAudio returns 0, so no more sound is sent to the device.
  m_bDeviceOpened = false;
  // The thread must end before the outputs and channels go, as Render uses both. It is stopped
  // before the preview lock is taken, because a Render under way needs that lock to finish.
  StopThread();
  {
    CCritSecLock lock(m_lock);
    m_outputs.clear();
  }
  m_channels.clear();
  if (m_bCloseAtEnd && m_pSound != nullptr) m_pSound->Close();
}

void CQvPreview::StopThread() {
  // The exchange lets one caller through: a second stop, or a stop of a thread that was never
  // started, sends no request.
  if (!m_bThreadStarted.exchange(false)) return;
  // Request 0 makes ThreadProc leave its loop.
  CallWorker(0);
  Close(10000, FALSE);
}

// Gives an output its window, or a new one if it already had one. With first set it also makes the
// channel tables and starts the thread; the exchange there keeps a repeated first call from
// starting another. Returns 1 in every case, also for an output out of range.
int CQvPreview::AttachWindow(int output, clientkit::IRenderWindow* window, int device, int first) {
  {
    CCritSecLock lock(m_lock);
    if (output >= 0 && output < OutputCount()) {
      CD3DSystem& r = *m_outputs[static_cast<size_t>(output)].render;
      if (r.IsInitialized()) r.Reinitialize(window, device);
      else r.Initialize(window, device);
    }
    // The width limit is output 0's whichever output was attached. The decoder threads read it in
    // StoredSize without the preview lock.
    if (!m_outputs.empty()) m_nMaxWidth = m_outputs[0].render->m_nMaxSurfaceWidth;
  }
  if (first) {
    // The tables come before the thread, though Render also returns at once while the allocated
    // count is 0.
    AllocateBuffers(m_nChannels);
    if (!m_bThreadStarted.exchange(true)) Create();
  }
  return 1;
}

// Makes the pending flags of each output and empties its snapshot, with -1 in a pane meaning no
// channel. The count is published last, under the preview lock, so Render never sees it without
// the flags it indexes.
void CQvPreview::AllocateBuffers(int n) {
  n = std::min(n, m_nChannels);
  {
    CCritSecLock lock(m_lock);
    for (Output& o : m_outputs) {
      o.pending = std::make_unique<std::atomic<bool>[]>(static_cast<size_t>(std::max(n, 1)));
      for (int i = 0; i < n; ++i) o.pending[i] = false;
      for (int& ch : o.snapshot.channel) ch = -1;
    }
    m_nAllocated = n;
  }
  if (m_pSound != nullptr && m_pSound->Open()) m_bDeviceOpened = true;
}

void CQvPreview::RegisterViewMgr(SnapshotProc callback, void* user, int output) {
  if (output < 0 || output >= OutputCount()) return;
  // The preview thread reads these under the preview lock.
  CCritSecLock lock(m_lock);
  m_outputs[static_cast<size_t>(output)].callback = callback;
  m_outputs[static_cast<size_t>(output)].user = user;
}

void CQvPreview::PreviewCallBackProc(int channel, unsigned char* picture, int width, int height, int swapUV,
                                     void* preview) {
  static_cast<CQvPreview*>(preview)->PutVideoFrame(channel, picture, width, height, swapUV);
}

void CQvPreview::AudioPreviewCallBackProc(unsigned char* pcm, unsigned long length, int channels, int bits, int rate,
                                          int reset, void* preview) {
  static_cast<CQvPreview*>(preview)->PlayAudio(pcm, static_cast<int>(length), channels, bits, rate, reset);
}

// Only records the size; the pixels live in buffers taken from the pool. A new size forces a
// snapshot, so that the view managers' callbacks hear of it on the next tick. A size with a zero
// side is refused and the caller drops the picture.
bool CQvPreview::EnsureBuffer(Channel& c, unsigned w, unsigned h) {
  if (w == 0 || h == 0) return false;
  if (w == c.width && h == c.height) return true;
  c.width = w;
  c.height = h;
  m_bForceSnapshot = true;
  return true;
}

double CQvPreview::NowMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Works out the size a picture is kept at: its own, or scaled down to the width limit with its
// proportions kept. With a limit of 2048, a 4096x3000 picture is kept at 2048x1500. A very flat
// one can come out with height 0 (5000x2 gives 2048*2/5000 = 0), which EnsureBuffer refuses. The
// caller holds the channel's lock.
bool CQvPreview::StoredSize(Channel& c, int width, int height, unsigned* bw, unsigned* bh) {
  const int maxWidth = m_nMaxWidth.load();
  const bool scaled = width > maxWidth;
  *bw = scaled ? static_cast<unsigned>(maxWidth) : static_cast<unsigned>(width);
  *bh =
      scaled ? static_cast<unsigned>(static_cast<long long>(maxWidth) * height / width) : static_cast<unsigned>(height);
  if (*bw != c.width || *bh != c.height) c.slot.Forget();  // nothing of the old size is drawn late
  return EnsureBuffer(c, *bw, *bh);
}

// Takes a picture as one contiguous block and copies or scales it into a buffer from the channel's
// pool, so the caller's memory is not needed after the return.
void CQvPreview::PutVideoFrame(int channel, const BYTE* picture, int width, int height, int swapUV) {
  // Pictures before the tables exist, or for a channel beyond them, have
  // nowhere to go.
  if (!ValidChannel(channel) || picture == nullptr || width <= 0 || height <= 0) return;
  Channel& c = *m_channels[static_cast<size_t>(channel)];
  CCritSecLock lock(c.lock);
  unsigned bw = 0, bh = 0;
  if (!StoredSize(c, width, height, &bw, &bh)) return;
  BYTE* dst = nullptr;
  clientkit::CDecodedPicture stored = c.pool->Take(static_cast<int>(bw), static_cast<int>(bh), &dst);
  const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
  if (static_cast<int>(bw) != width) {
    // The scaler is kept from picture to picture and made anew only when the swap setting differs,
    // since that is fixed when it is made.
    if (!c.scaler || c.scalerSwaps != (swapUV != 0)) {
      c.scaler = std::make_unique<clientkit::Cswscale>(4096, swapUV != 0);
      c.scalerSwaps = swapUV != 0;
    }
    c.scaler->Scale(picture, width, height, dst, static_cast<int>(bw), static_cast<int>(bh));
  } else if (swapUV) {
    // The picture is a full luma plane followed by two chroma planes of a quarter its size; the
    // swap exchanges those two. At 640x480 luma is 307200 bytes and each chroma plane 76800, so
    // the second one starts at 307200*5/4 = 384000 and is copied first.
    const size_t luma = w * h, chroma = luma / 4;
    std::memcpy(dst, picture, luma);
    std::memcpy(dst + luma, picture + luma * 5 / 4, chroma);
    std::memcpy(dst + luma + chroma, picture + luma, chroma);
  } else {
    std::memcpy(dst, picture, w * h * 3 / 2);
  }
  PutWritten(channel, c, std::move(stored), dst);
}

// Takes a decoder's picture by handle. If it needs neither scaling nor de-warping, the handle goes
// into the slot and no pixels are copied.
void CQvPreview::PutVideoPicture(int channel, const clientkit::CDecodedPicture& picture) {
  if (!ValidChannel(channel) || !picture) return;
  Channel& c = *m_channels[static_cast<size_t>(channel)];
  CCritSecLock lock(c.lock);
  unsigned bw = 0, bh = 0;
  if (!StoredSize(c, picture.width, picture.height, &bw, &bh)) return;
  const bool scaled = static_cast<int>(bw) != picture.width;
  // Mode 1 counts as well as a finished set-up: the picture on which PutWritten sets the
  // de-warping up must also be in a writable buffer.
  if (!scaled && !c.fisheye.IsSetUp() && c.fisheye.GetMode() != 1) {
    PutPicture(channel, c, clientkit::CDecodedPicture(picture));
    return;
  }
  // De-warping writes the picture, the scaler a new one: both into a
  // buffer of the channel's, never into the decoder's frame.
  BYTE* dst = nullptr;
  clientkit::CDecodedPicture stored = c.pool->Take(static_cast<int>(bw), static_cast<int>(bh), &dst);
  if (scaled) {
    // The scaler is given a single pointer to the whole picture, so the planes are first laid out
    // one after the other.
    const std::vector<BYTE> from = Contiguous(picture);
    if (!c.scaler || c.scalerSwaps) {
      c.scaler = std::make_unique<clientkit::Cswscale>(4096, false);
      c.scalerSwaps = false;
    }
    c.scaler->Scale(from.data(), picture.width, picture.height, dst, static_cast<int>(bw), static_cast<int>(bh));
  } else {
    picture.CopyTo(dst);
  }
  PutWritten(channel, c, std::move(stored), dst);
}

// Runs the fisheye step on the pixels, then passes the picture on. The bits must be those of the
// same picture and still writable, as Process works in place. The caller holds the channel's lock.
void CQvPreview::PutWritten(int channel, Channel& c, clientkit::CDecodedPicture&& picture, BYTE* bits) {
  if (c.fisheye.IsSetUp()) {
    // A set-up made for another size cannot be used on this picture, which goes on as it came.
    // Once the set-up is gone, a later picture can make a new one through the mode 1 branch below.
    if (c.fisheye.IsSizeChanged(static_cast<int>(c.width), static_cast<int>(c.height))) c.fisheye.Reset();
    else c.fisheye.Process(bits);
  } else if (c.fisheye.GetMode() == 1) {
    c.fisheye.Setup(bits, static_cast<int>(c.width), static_cast<int>(c.height));
  }
  PutPicture(channel, c, std::move(picture));
}

// Queues the picture and, if none was waiting, marks it pending on every output and wakes the
// thread. The loop before the wake lowers the promised draw time to now but never raises it, and
// leaves HUGE_VAL, which stands for a paused thread, alone. The caller holds the channel's lock.
void CQvPreview::PutPicture(int channel, Channel& c, clientkit::CDecodedPicture&& picture) {
  const bool waiting = c.slot.Undrawn();
  const double now = NowMs();
  // It replaces the one waiting behind a picture already due, which the
  // thread was to have drawn by now.
  if (waiting && c.slot.HasNext() && c.slot.CurrentStamp() <= now && m_drawByMs.load() <= now) ++m_replacedBehind;
  c.slot.Put(std::move(picture), c.pacer.Due(now));
  // The flags and the wake belong to the picture already waiting. Render moves this one up in its
  // turn and sets the flags again then.
  if (waiting) return;
  for (Output& o : m_outputs)
    if (o.pending) o.pending[channel] = true;
  // The thread is woken now (a paused one does not draw).
  for (double by = m_drawByMs.load(); now < by && by != HUGE_VAL && !m_drawByMs.compare_exchange_weak(by, now);) {
  }
  Wake();
}

// Copies a picture into one block of width * height * 3 / 2 bytes, 460800 for 640x480. An empty
// picture gives an empty vector.
std::vector<BYTE> CQvPreview::Contiguous(const clientkit::CDecodedPicture& picture) {
  std::vector<BYTE> bytes;
  if (!picture) return bytes;
  bytes.resize(static_cast<size_t>(picture.width) * picture.height * 3 / 2);
  picture.CopyTo(bytes.data());
  return bytes;
}

// Returns 0 while no sound device is open. The reset comes before the new samples are handed over,
// so it cannot touch them.
int CQvPreview::PlayAudio(const BYTE* pcm, int length, int channels, int bits, int rate, int reset) {
  if (m_pSound == nullptr || !m_bDeviceOpened) return 0;
  if (reset) m_pSound->Reset();
  m_pSound->Play(pcm, length, channels, bits, rate);
  return 1;
}

// Takes the channel's last picture off the screen and forgets its size. With the size at 0x0 the
// next picture counts as a new size, whatever it is, and so forces a snapshot.
void CQvPreview::ClearChannel(int channel) {
  CCritSecLock lock(m_lock);
  if (channel < 0 || channel >= m_nChannels) return;
  for (Output& o : m_outputs) {
    o.render->ReleasePictureSurface(channel);
    // The thread is not woken, so the emptied pane is drawn on its next tick.
    o.redraw = true;
  }
  Channel& c = *m_channels[static_cast<size_t>(channel)];
  // Taken inside the preview lock, the same order as in Render. The other way round, the two
  // threads could each wait for the other's lock.
  CCritSecLock clock(c.lock);
  c.width = c.height = 0;
  c.slot.Forget();
  c.pacer.Reset();
}

// A negative output means all of them. The preview lock is not taken, so a caller does not wait
// for a Render under way.
void CQvPreview::Redraw(int output) {
  for (int i = 0; i < OutputCount(); ++i)
    if (output < 0 || i == output) m_outputs[static_cast<size_t>(i)].redraw = true;
  Wake();
}

void CQvPreview::SetVerticalSync(int on) {
  CCritSecLock lock(m_lock);
  m_bVerticalSync = on != 0;
}

void CQvPreview::SetDrawCallback(CD3DSystem::DrawCallback callback, void* user, int output) {
  // Render draws under this lock, so it never sees the new callback with the old context. Once
  // this returns, the preview thread's drawing no longer uses the replaced pair.
  CCritSecLock lock(m_lock);
  for (int i = 0; i < OutputCount(); ++i) {
    if (output >= 0 && i != output) continue;
    m_outputs[static_cast<size_t>(i)].render->m_pfnDraw = callback;
    m_outputs[static_cast<size_t>(i)].render->m_pDrawContext = user;
    m_outputs[static_cast<size_t>(i)].redraw = true;
  }
}

void CQvPreview::SetReleaseCallback(CD3DSystem::ResetCallback callback, void* user, int output) {
  CCritSecLock lock(m_lock);
  for (int i = 0; i < OutputCount(); ++i) {
    if (output >= 0 && i != output) continue;
    m_outputs[static_cast<size_t>(i)].render->m_pfnReset = callback;
    m_outputs[static_cast<size_t>(i)].render->m_pResetContext = user;
  }
}

// Meant for two calls: with a null buffer it reports the size (0x0 when there is no picture), and
// with a buffer it converts the newest picture. In the second call width and height give the room
// in the buffer and are set to the picture's size; if either is too small the result is 0 and both
// stay as they were.
int CQvPreview::GetSnapshot(int channel, int, BYTE* rgb, int* width, int* height) {
  if (!ValidChannel(channel) || width == nullptr || height == nullptr) return 0;
  Channel& c = *m_channels[static_cast<size_t>(channel)];
  CCritSecLock lock(c.lock);
  if (rgb == nullptr) {
    *width = static_cast<int>(c.width);
    *height = static_cast<int>(c.height);
    return 1;
  }
  // The newest picture, drawn or not.
  const clientkit::CDecodedPicture& newest = c.slot.Newest();
  if (c.width == 0 || c.height == 0 || !newest || newest.width != static_cast<int>(c.width) ||
      newest.height != static_cast<int>(c.height))
    return 0;
  if (*width < static_cast<int>(c.width) || *height < static_cast<int>(c.height)) return 0;
  *width = static_cast<int>(c.width);
  *height = static_cast<int>(c.height);
  const std::vector<BYTE> yuv = Contiguous(newest);
  // The rows are packed at width * 3 bytes, so a 640x480 picture fills 921600 bytes.
  m_colorSpace.ConvertToRGB24Swapped(yuv.data(), *width, *height, rgb, *width * 3, 24, FALSE);
  return 1;
}

// ------------------------------------------------------------------ fisheye

clientkit::CIMVPostProcess* CQvPreview::PostProcess(int channel) {
  return ValidChannel(channel) ? &m_channels[static_cast<size_t>(channel)]->fisheye : nullptr;
}

// Sets the de-warping up from the picture on display, so it returns 0 until the channel has one.
int CQvPreview::InitImmerVision(int channel) {
  if (!ValidChannel(channel)) return 0;
  Channel& c = *m_channels[static_cast<size_t>(channel)];
  CCritSecLock lock(c.lock);
  if (!c.slot.Current() || c.width == 0) return 0;
  // Setup gets a copy because the render system may be reading the slot's picture unlocked. The
  // copy is a member of the channel, so its bytes outlast this call.
  c.setUpFrom = Contiguous(c.slot.Current());
  return c.fisheye.Setup(c.setUpFrom.data(), static_cast<int>(c.width), static_cast<int>(c.height)) ? 1 : 0;
}

int CQvPreview::ResetImmerVision(int channel) {
  if (!ValidChannel(channel)) return 0;
  Channel& c = *m_channels[static_cast<size_t>(channel)];
  CCritSecLock lock(c.lock);
  // If the mode is still 1 after this, the next picture sets the de-warping up again in
  // PutWritten.
  c.fisheye.Reset();
  return 1;
}

int CQvPreview::IsImmerVisionEnabled(int channel) {
  if (!ValidChannel(channel)) return 0;
  Channel& c = *m_channels[static_cast<size_t>(channel)];
  CCritSecLock lock(c.lock);
  return c.fisheye.IsSetUp() ? 1 : 0;
}

int CQvPreview::SetImmerVisionMode(int channel, int mode) {
  if (!ValidChannel(channel)) return 0;
  Channel& c = *m_channels[static_cast<size_t>(channel)];
  CCritSecLock lock(c.lock);
  // Mode 1 shows its effect with the next picture, which then takes the copying path and sets the
  // de-warping up.
  c.fisheye.SetMode(mode);
  return 1;
}

int CQvPreview::SetImmerVisionPosition(int channel, float pan, int tilt, int zoom, int fourth, int view) {
  if (!ValidChannel(channel)) return 0;
  Channel& c = *m_channels[static_cast<size_t>(channel)];
  CCritSecLock lock(c.lock);
  // A position has no meaning before the set-up, so it is refused rather than remembered.
  if (!c.fisheye.IsSetUp()) return 0;
  c.fisheye.SetPosition(pan, static_cast<float>(tilt), static_cast<float>(zoom), fourth, view);
  return 1;
}

int CQvPreview::SetImmerVisionViewType(int channel, int type) {
  if (!ValidChannel(channel)) return 0;
  Channel& c = *m_channels[static_cast<size_t>(channel)];
  CCritSecLock lock(c.lock);
  if (!c.fisheye.IsSetUp()) return 0;
  c.fisheye.SetViewType(type);
  return 1;
}

int CQvPreview::GetImmerVisionViewType(int channel, int* type) {
  if (!ValidChannel(channel)) return 0;
  Channel& c = *m_channels[static_cast<size_t>(channel)];
  CCritSecLock lock(c.lock);
  // GetViewType is not called without a set-up, so the caller's value is then left as it was.
  return c.fisheye.IsSetUp() && c.fisheye.GetViewType(type) ? 1 : 0;
}

int CQvPreview::SetImmerVisionCameraPosition(int channel, int position) {
  if (!ValidChannel(channel)) return 0;
  Channel& c = *m_channels[static_cast<size_t>(channel)];
  CCritSecLock lock(c.lock);
  if (!c.fisheye.IsSetUp()) return 0;
  c.fisheye.SetCameraPosition(position);
  return 1;
}

int CQvPreview::GetImmerVisionCameraPosition(int channel, int* position) {
  if (!ValidChannel(channel)) return 0;
  Channel& c = *m_channels[static_cast<size_t>(channel)];
  CCritSecLock lock(c.lock);
  return c.fisheye.IsSetUp() && c.fisheye.GetCameraPosition(position) ? 1 : 0;
}

// Copies the 15 values bytewise into the settings, so their order in the array must be that of the
// structure's members. Unlike the single setters above, it does not ask for a finished set-up.
int CQvPreview::SetImmerVisionViewPosition(int channel, const int values[15]) {
  if (!ValidChannel(channel) || values == nullptr) return 0;
  static_assert(sizeof(clientkit::IMVSettings) == 15 * 4, "IMVViewPosition is 15 four-byte values");
  clientkit::IMVSettings s;
  std::memcpy(&s, values, sizeof s);
  Channel& c = *m_channels[static_cast<size_t>(channel)];
  CCritSecLock lock(c.lock);
  c.fisheye.SetParams(s);
  return 1;
}

int CQvPreview::GetImmerVisionViewPosition(int channel, int values[15]) {
  if (!ValidChannel(channel) || values == nullptr) return 0;
  clientkit::IMVSettings s;
  Channel& c = *m_channels[static_cast<size_t>(channel)];
  CCritSecLock lock(c.lock);
  c.fisheye.GetParams(&s);
  std::memcpy(values, &s, sizeof s);
  return 1;
}

// ------------------------------------------------------------------ drawing

CD3DSystem* CQvPreview::RenderSystem(int output) {
  return output >= 0 && output < OutputCount() ? m_outputs[static_cast<size_t>(output)].render.get() : nullptr;
}

// Gives the size the picture is kept at, which is smaller than the camera's where it was scaled
// down, and 0x0 before the first picture.
bool CQvPreview::ChannelSize(int channel, int* width, int* height) {
  if (!ValidChannel(channel)) return false;
  Channel& c = *m_channels[static_cast<size_t>(channel)];
  CCritSecLock lock(c.lock);
  *width = static_cast<int>(c.width);
  *height = static_cast<int>(c.height);
  return true;
}

bool CQvPreview::IsPending(int output, int channel) {
  if (!ValidChannel(channel) || output < 0 || output >= OutputCount()) return false;
  return m_outputs[static_cast<size_t>(output)].pending[channel].load();
}

int CQvPreview::LayoutIndexOf(int output) {
  // Render replaces the snapshot under this lock; the answer is the layout as of the last tick.
  CCritSecLock lock(m_lock);
  return output >= 0 && output < OutputCount() ? m_outputs[static_cast<size_t>(output)].snapshot.layoutIndex
                                               : kNoLayout;
}

const void* CQvPreview::RegisteredUser(int output) {
  CCritSecLock lock(m_lock);
  return output >= 0 && output < OutputCount() ? m_outputs[static_cast<size_t>(output)].user : nullptr;
}

// Each turn answers one request, or else waits and draws. Requests are looked at before the wait,
// and as Render runs on this same thread, none is under way when a request is answered.
DWORD CQvPreview::ThreadProc() {
  bool paused = false;
  for (;;) {
    DWORD request = 0;
    if (CheckRequest(&request)) {
      GetRequest();
      // Left without a reply here; the one after the loop answers, when no more drawing can
      // follow.
      if (request == 0) break;
      if (request == kPreviewPause) paused = true;
      if (request == kPreviewResume) paused = false;
      Reply(0);
      continue;
    }
    // Until the next picture is due, or something comes.
    DWORD wait = kIdleLookMs;
    // A due time of 0 means nothing is waiting. The rest is rounded up so that the thread does not
    // wake just before the time: due at 1016.3 with now at 1000 waits 17 ms. A time already past
    // gives 0, and the picture is drawn without a wait.
    if (const double due = m_nextDueMs.load(); due > 0 && !paused)
      wait = static_cast<DWORD>(std::clamp(std::ceil(due - NowMs()), 0.0, static_cast<double>(kIdleLookMs)));
    if (m_bCatchUp.exchange(false)) wait = std::max(wait, kCatchUpMs);
    // Tells PutPicture by when the thread means to draw, so that a picture replaced during an
    // intended wait is not counted as replaced behind. HUGE_VAL keeps any from being counted while
    // paused.
    m_drawByMs = paused ? HUGE_VAL : NowMs() + wait;
    if (wait > 0) WaitWork(wait);
    // Runs after an idle wait too, since a changed layout is only noticed by asking the callbacks.
    if (!paused) Render();
  }
  Reply(0);
  return 0;
}

// One tick: reads the channels' sizes and due times, takes each output's snapshot, draws the
// outputs that need it, then moves queued pictures up and sets the next due time. It holds the
// preview lock throughout, and a channel's lock only for short stretches, so that decoders are not
// held up by the drawing.
void CQvPreview::Render() {
  CCritSecLock lock(m_lock);
  const int allocated = m_nAllocated.load();
  if (allocated == 0) return;
  // Taken before the sizes are read: a size that changes after is asked
  // for again, so the next tick's snapshots carry it. Every output's
  // snapshot is forced; with no output to take one it waits.
  const bool force = m_bForceSnapshot.exchange(false);
  bool snapped = false;
  // Sized for the whole channel table, not just the allocated part; entries beyond that stay 0.
  std::vector<unsigned> widths(static_cast<size_t>(kMaxChannels), 0), heights(static_cast<size_t>(kMaxChannels), 0);
  // A picture waiting for its step is not drawn yet (its pending flag stays).
  const double now = NowMs();
  std::vector<bool> early(static_cast<size_t>(allocated), false);
  for (int ch = 0; ch < allocated; ++ch) {
    Channel& c = *m_channels[static_cast<size_t>(ch)];
    CCritSecLock clock(c.lock);
    if (ch < kMaxChannels) {
      widths[static_cast<size_t>(ch)] = c.width;
      heights[static_cast<size_t>(ch)] = c.height;
    }
    early[static_cast<size_t>(ch)] = c.slot.Undrawn() && c.slot.CurrentStamp() > now;
  }
  std::vector<bool> shown(static_cast<size_t>(allocated), false);  // in a pane of an output
  ++m_ticks;
  for (size_t oi = 0; oi < m_outputs.size(); ++oi) {
    Output& o = m_outputs[oi];
    if (!o.render->IsInitialized() || o.callback == nullptr) continue;
    // The callback fills a copy that starts as the last snapshot. If it returns false the last one
    // stays in force, and fields it leaves alone compare equal.
    LayoutSnapshot scratch = o.snapshot;
    bool changed = false;
    snapped = true;
    if (o.callback(&scratch, widths.data(), heights.data(), force ? 1 : 0, static_cast<int>(oi), o.user)) {
      // A forced snapshot often comes back as it was: nothing to draw then.
      static_assert(std::is_trivially_copyable<LayoutSnapshot>::value, "compared bytewise");
      changed = std::memcmp(&scratch, &o.snapshot, sizeof scratch) != 0;
      o.snapshot = scratch;
    }
    const LayoutSnapshot& s = o.snapshot;
    // An output without a layout is passed over before its redraw flag is read, so the request is
    // still there when a layout comes.
    if (s.layoutIndex < 0 || s.layoutIndex >= kLayoutCount) continue;
    const int panes = s.PaneCount();
    for (int p = 0; p < panes; ++p)
      if (s.channel[p] >= 0 && s.channel[p] < allocated) shown[static_cast<size_t>(s.channel[p])] = true;
    // Drawn only when something shown changed: an idle window costs a
    // snapshot a tick, not a frame.
    bool draw = changed;
    // The call stands before the || so that it is made even when a draw is already decided. The
    // same order below makes sure the redraw flag is cleared, or the next tick would draw again
    // for nothing.
    draw = o.render->FrameWanted() || draw;
    draw = o.redraw.exchange(false) || draw;
    for (int p = 0; p < panes && !draw; ++p) {
      const int ch = s.channel[p];
      draw = ch >= 0 && ch < allocated && o.pending[ch] && !early[static_cast<size_t>(ch)];
    }
    if (!draw) continue;
    RECT src[kMaxLayoutPanes] = {};
    RECT dst[kMaxLayoutPanes] = {};
    for (int p = 0; p < panes; ++p) {
      dst[p] = PictureRectOf(s.layoutIndex, s.paneRects[p]);
      const int ch = s.channel[p];
      if (ch < 0 || ch >= allocated) continue;
      Channel& c = *m_channels[static_cast<size_t>(ch)];
      // With one channel in two panes, the first pane hands the picture over and clears the flag;
      // the second then finds nothing to do.
      if (o.pending[ch] && !early[static_cast<size_t>(ch)]) {
        CCritSecLock clock(c.lock);
        if (c.width != 0 && c.height != 0 && c.slot.Current()) {
          // The render system keeps a copy of the picture (no bytes move)
          // and reads it unlocked: nobody writes a picture once it is in.
          o.render->ShowPicture(ch, c.slot.Current());
          // The picture stays current for the other outputs in this tick: their own pending flags
          // still stand, and a queued one moves up only after all outputs are done.
          c.slot.Drawn();
        }
        // Cleared under the channel's lock, which PutPicture also holds when it sets the flag, so
        // the mark of a newer picture cannot be wiped out. It is cleared even when there is no
        // picture, or the output would be drawn on every tick.
        o.pending[ch] = false;
      }
      const unsigned w = static_cast<unsigned>(s.width[p]), h = static_cast<unsigned>(s.height[p]);
      const float z = s.zoom[p] > 0 ? s.zoom[p] : 1.0f;
      // The part of the picture to show starts at the origin and shrinks as the zoom grows:
      // 640x480 at zoom 2 from (100, 50) gives the rectangle 100, 50, 420, 290. A zoom of 0 or
      // less counts as 1.
      src[p] = RECT{s.origin[p].x, s.origin[p].y, s.origin[p].x + static_cast<int>(static_cast<float>(w) / z),
                    s.origin[p].y + static_cast<int>(static_cast<float>(h) / z)};
    }
    o.render->Render(panes, s.channel, dst, src, nullptr, nullptr, m_bVerticalSync ? TRUE : FALSE);
    ++m_presented;
  }
  // The flag was taken at the start of the tick; with no output asked, it is put back so that the
  // new sizes are not lost.
  if (force && !snapped) m_bForceSnapshot = true;
  // A queued picture moves up after the one before it was drawn (the
  // thread draws it kCatchUpMs later at the soonest), or replaces it where
  // no output drew it by its time.
  double nextDue = 0;
  for (int ch = 0; ch < allocated; ++ch) {
    Channel& c = *m_channels[static_cast<size_t>(ch)];
    CCritSecLock clock(c.lock);
    // The queued picture moves up once the current one is drawn or its time has passed. With now
    // at 1000, an undrawn one due at 990 is replaced, while one due at 1010 stays and the queue
    // waits.
    if (c.slot.HasNext() && !(c.slot.Undrawn() && c.slot.CurrentStamp() > now)) {
      // Only a picture that was drawn earns the pause before the next one; after a missed one
      // there is nothing to leave on the screen.
      if (!c.slot.Undrawn()) m_bCatchUp = true;
      c.slot.MoveUp();
      c.slot.Spare().Reset();  // its buffer goes back to its maker
      for (Output& o : m_outputs)
        if (o.pending) o.pending[ch] = true;
    }
    // A shown channel's undrawn picture wakes the thread when it is due
    // (at once when it is: one moved up); another channel's waits for
    // its next picture.
    bool pending = false;  // and still to be drawn on an output
    for (const Output& o : m_outputs) pending = pending || (o.pending && o.pending[ch]);
    if (!c.slot.Undrawn() || !pending || !shown[static_cast<size_t>(ch)]) continue;
    // A time already past is raised to now, so the earliest of all channels is kept as a present
    // or future time, and 0 is left to mean that none is waiting.
    const double due = std::max(c.slot.CurrentStamp(), now);
    if (nextDue == 0 || due < nextDue) nextDue = due;
  }
  m_nextDueMs = nextDue;
}

}  // namespace vistel
