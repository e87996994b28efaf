// CQvPreview: the renderer of the live view. It keeps the newest decoded
// picture of every engine channel (and one more that came before the last
// was drawn) and draws for each output (one per view manager) the panes of
// the output's current layout, each cut to its zoom window, when something
// it shows changed (a new picture in a pane, the layout, the window's
// overlay, Redraw); it plays the audio channel's PCM through the sound
// library and de-warps fisheye channels.
//
// A picture is drawn when it is due, not on the next step of a fixed tick
// (a tick of one frame period turns every late picture into a hold of two):
// each channel's CArrivalPacer sets it on an even grid, delayed by as much
// as the stream's measured jitter needs. What the preview cannot be told of
// (a layout change, the window's own redraw request) is looked for every
// kIdleLookMs while nothing comes.
//
// Threads: decoder threads call PutVideoFrame and PlayAudio; the preview
// thread draws (Render); the UI thread calls the rest. Lock order: the
// preview lock, then one channel's lock, then a view manager's pane lock
// (the snapshot callback runs under the preview lock). PutVideoFrame takes
// only its channel's lock, so decoding never waits for drawing.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "Chimer/PlaySound.h"
#include "Vistel/live/ArrivalPacer.h"
#include "Vistel/live/LayoutSnapshot.h"
#include "base/wxutil_linux.h"
#include "clientkit/codec/IMVPostProcess.h"
#include "clientkit/codec/Swscale.h"
#include "clientkit/net/QvThread.h"
#include "clientkit/platform/CriticalSection.h"
#include "clientkit/render/ColorSpace.h"
#include "clientkit/render/D3DSystem.h"
#include "clientkit/render/PictureSlot.h"

namespace clientkit {
class CQvOsdFormat;
}

namespace vistel {

constexpr DWORD kPreviewPause = 1;
constexpr DWORD kPreviewResume = 2;

class CQvPreview : public clientkit::CQvThread {
 public:
  CQvPreview(int outputCount, int channelCount);
  ~CQvPreview() override;

  // Initialises (or re-initialises) output's render system on window and
  // display device; with first set, allocates the channel buffers, opens
  // the sound device and starts the thread. 1.
  int AttachWindow(int output, clientkit::IRenderWindow* window, int device, int first);
  void AllocateBuffers(int n);
  void KeepSoundDevice() { m_bCloseAtEnd = false; }

  // REQUIRES: output below the output count. No lock.
  void RegisterViewMgr(SnapshotProc callback, void* user, int output);
  static void PreviewCallBackProc(int channel, unsigned char* picture, int width, int height, int swapUV,
                                  void* preview);
  static void AudioPreviewCallBackProc(unsigned char* pcm, unsigned long length, int channels, int bits, int rate,
                                       int reset, void* preview);

  void PutVideoFrame(int channel, const BYTE* picture, int width, int height, int swapUV);
  // A decoder's picture (luma, Cb, Cr planes) kept as it is and drawn from
  // where it lies: no copy. A picture to be scaled down or de-warped is
  // written into a buffer of the channel's as PutVideoFrame does.
  void PutVideoPicture(int channel, const clientkit::CDecodedPicture& picture);
  int PlayAudio(const BYTE* pcm, int length, int channels, int bits, int rate, int reset);
  void ClearChannel(int channel);
  // The next tick draws output (negative: every output) even with no new
  // picture: for changes the preview cannot see. Any thread, no lock.
  void Redraw(int output);
  void SetVerticalSync(int on);
  void SetDrawCallback(clientkit::CD3DSystem::DrawCallback callback, void* user, int output);
  void SetReleaseCallback(clientkit::CD3DSystem::ResetCallback callback, void* user, int output);
  // rgb null: the sizes, 1. Else 1 with the picture as blue, green, red
  // rows when the sizes given hold it, 0 otherwise.
  int GetSnapshot(int channel, int reserved, BYTE* rgb, int* width, int* height);

  // Fisheye de-warping per channel; 0 for a channel outside the tables.
  int InitImmerVision(int channel);
  int ResetImmerVision(int channel);
  int IsImmerVisionEnabled(int channel);
  int SetImmerVisionMode(int channel, int mode);
  // pan, tilt and zoom (the last two as whole numbers), the library's
  // fourth value and the view 1..4.
  int SetImmerVisionPosition(int channel, float pan, int tilt, int zoom, int fourth, int view);
  int SetImmerVisionViewType(int channel, int type);
  int GetImmerVisionViewType(int channel, int* type);
  int SetImmerVisionCameraPosition(int channel, int position);
  int GetImmerVisionCameraPosition(int channel, int* position);
  int SetImmerVisionViewPosition(int channel, const int values[15]);
  int GetImmerVisionViewPosition(int channel, int values[15]);

  // One tick of drawing (the thread's; tests call it directly).
  void Render();

  // For the engine's tests and the viewer.
  int OutputCount() const { return static_cast<int>(m_outputs.size()); }
  clientkit::CD3DSystem* RenderSystem(int output);
  bool ChannelSize(int channel, int* width, int* height);
  bool IsPending(int output, int channel);
  int LayoutIndexOf(int output);
  // The user value a view manager registered for output (null: none).
  const void* RegisteredUser(int output);
  uint64_t RenderedTicks() const { return m_ticks.load(); }
  // Frames drawn and presented, over all outputs.
  uint64_t PresentedFrames() const { return m_presented.load(); }
  // Pictures replaced before they were drawn while the one ahead of them
  // was due and the thread late for the draw it had set itself: it was
  // kept off the processor, no fault of the pacing or of its own waits.
  uint64_t ReplacedBehind() const { return m_replacedBehind.load(); }
  bool SoundOpened() const { return m_bDeviceOpened.load(); }
  // The fisheye object of a channel, for tests (null outside the tables).
  clientkit::CIMVPostProcess* PostProcess(int channel);

 protected:
  DWORD ThreadProc() override;

 private:
  struct Output {
    std::unique_ptr<clientkit::CD3DSystem> render;
    SnapshotProc callback = nullptr;
    void* user = nullptr;
    LayoutSnapshot snapshot;
    std::unique_ptr<std::atomic<bool>[]> pending;
    std::atomic<bool> redraw{true};
  };
  struct Channel {
    clientkit::CCriticalSection lock;
    // The pictures, each stamped with when it is due (steady ms). A picture
    // is written only before it goes in (into a pool buffer, or by its
    // decoder): whoever holds a copy (a render system) reads it unlocked.
    clientkit::CPictureSlot<clientkit::CDecodedPicture, double> slot;
    std::shared_ptr<clientkit::CPicturePool> pool = clientkit::CPicturePool::Make();
    CArrivalPacer pacer;
    unsigned width = 0;
    unsigned height = 0;
    std::unique_ptr<clientkit::Cswscale> scaler;
    bool scalerSwaps = false;  // the scaler's chroma exchange
    clientkit::CIMVPostProcess fisheye;
    std::vector<BYTE> setUpFrom;  // the picture InitImmerVision set up with
  };

  // The wait while nothing arrives, and the pause before a picture that was
  // queued behind another is drawn (the window paints the one before).
  static constexpr DWORD kIdleLookMs = 200;
  static constexpr DWORD kCatchUpMs = 16;

  bool ValidChannel(int channel) const { return channel >= 0 && channel < m_nAllocated.load(); }
  bool EnsureBuffer(Channel& c, unsigned w, unsigned h) REQUIRES(c.lock);
  // The stored size of a width x height picture (down-scaled when wider
  // than the surfaces); false for none. A size change drops what waits.
  bool StoredSize(Channel& c, int width, int height, unsigned* w, unsigned* h) REQUIRES(c.lock);
  // De-warps a written picture, and puts it in.
  void PutWritten(int channel, Channel& c, clientkit::CDecodedPicture&& picture, BYTE* bits) REQUIRES(c.lock);
  // Puts a picture in and marks it pending.
  void PutPicture(int channel, Channel& c, clientkit::CDecodedPicture&& picture) REQUIRES(c.lock);
  // The newest picture as luma, Cb, Cr rows; empty when none.
  static std::vector<BYTE> Contiguous(const clientkit::CDecodedPicture& picture);
  static double NowMs();
  void StopThread();

  clientkit::CColorSpace m_colorSpace;
  clientkit::CCriticalSection m_lock;  // the preview lock: outputs and drawing
  std::vector<Output> m_outputs;
  const int m_nChannels;
  std::vector<std::unique_ptr<Channel>> m_channels;  // made at construction
  std::atomic<int> m_nAllocated{0};
  chimer::IPlaySound* m_pSound = nullptr;
  std::atomic<bool> m_bDeviceOpened{false};
  std::atomic<bool> m_bCloseAtEnd{true};
  bool m_bVerticalSync = false;  // preview lock
  std::atomic<bool> m_bForceSnapshot{false};
  std::atomic<bool> m_bThreadStarted{false};
  // The earliest time (steady ms) an undrawn picture is due; 0: none.
  std::atomic<double> m_nextDueMs{0};
  // A queued picture was moved up: the thread draws it kCatchUpMs later at
  // the soonest (the window paints the one before).
  std::atomic<bool> m_bCatchUp{false};
  std::atomic<uint64_t> m_ticks{0};
  std::atomic<uint64_t> m_presented{0};
  std::atomic<uint64_t> m_replacedBehind{0};
  // When the thread is to draw next (steady ms): the end of its wait, or
  // a picture's coming that woke it; 0 (at once) before its first wait,
  // infinite while paused.
  std::atomic<double> m_drawByMs{0};
  // The first output's widest surface, read by decoder threads without the
  // preview lock.
  std::atomic<int> m_nMaxWidth{2048};
};

// The on-screen display format holder of the module.
class CQvOSD {
 public:
  void SetQvOsdFormat(clientkit::CQvOsdFormat* format) { m_format = format; }
  clientkit::CQvOsdFormat* GetQvOsdFormat() { return m_format; }

 private:
  clientkit::CQvOsdFormat* m_format = nullptr;
};

}  // namespace vistel
