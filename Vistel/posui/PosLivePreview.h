// CPosLivePreview: the live picture of one camera in a POS window's
// preview: a QVSP live session (2.0 form, video only) of the recorder's
// camera, whose decoded pictures are turned into 32-bit blue, green, red
// pixels on the decoding thread and drawn into the preview by the window's
// 33 ms timer (Poll; the newest picture wins). Without a session the
// window shows black.
//
// Threads: Open, Close, Poll and the preview on the window's thread; the
// frame callback on the session's decoding thread, which only converts
// under m_lock.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/Types.h"
#include "clientkit/render/ColorSpace.h"

namespace clientkit {
class CQVSPLiveClient2;
}

namespace vistel {

class CRemoteServer;
class CVideoPreviewWnd;

class CPosLivePreview {
 public:
  // The largest stream header a preview accepts.
  static constexpr int kMaxStreamHeader = 128;

  explicit CPosLivePreview(CVideoPreviewWnd* preview);
  ~CPosLivePreview();
  CPosLivePreview(const CPosLivePreview&) = delete;
  CPosLivePreview& operator=(const CPosLivePreview&) = delete;

  // 0 when the camera's pictures flow; the session's error, or 606 when no
  // decoder can be made. Only when no session is open.
  int Open(const CRemoteServer& server, int cameraIndex, const std::string& livePath);
  void Close();
  bool IsOpen() const { return m_client != nullptr; }
  // Draws a picture that arrived since the last call; true when it did.
  bool Poll();
  // Pictures drawn into the preview so far.
  int FramesDrawn() const { return m_nDrawn; }
  // Runs after each picture drawn (the window adds its overlay).
  void SetOnDrawn(std::function<void()> f) { m_onDrawn = std::move(f); }

 private:
  static void OnFrame(int channel, BYTE* picture, int width, int height, void* self);
  static void OnAudio(int, BYTE*, int, int, int, int, void*) {}

  CVideoPreviewWnd* m_pPreview;
  std::unique_ptr<clientkit::CQVSPLiveClient2> m_client;
  clientkit::CColorSpace m_colors;
  std::mutex m_lock;           // guards the frame below
  std::vector<BYTE> m_frame;   // grows, never shrinks: first 400 x 300
  int m_nWidth = 0, m_nHeight = 0;
  bool m_bPending = false;
  int m_nDrawn = 0;
  std::function<void()> m_onDrawn;
};

}  // namespace vistel
