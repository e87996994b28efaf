// CVideoPreviewWnd: a child window that shows single frames its owner hands
// it (32-bit pixels, rows top down without gaps). Each frame is copied into
// an off-screen surface of the frame's size, which the paint stretches over
// the whole window on black. CEMapVideoPreviewWnd is the e-map window's
// preview; CEMapPreviewFeed fetches the selected device's camera picture for
// it from the live engine on the e-map window's 33 ms timer.
//
// GUI thread only.
#pragma once

#include <QImage>
#include <QWidget>
#include <vector>

#include "base/Types.h"

namespace vistel {

class CLiveView;
class CRemoteServerMgr;

class CVideoPreviewWnd : public QWidget {
 public:
  explicit CVideoPreviewWnd(QWidget* parent = nullptr);
  ~CVideoPreviewWnd() override;

  // Copies a width x height frame into the surface, made again when the
  // size changed. False when the window is not ready or the frame holds
  // fewer than width x height x 4 bytes; true without drawing when no
  // surface could be made.
  bool DrawFrame(const BYTE* pixels, size_t byteCount, int width, int height);
  bool CreateSurface(int width, int height);
  void ClearSurface();
  void SetMonitor(int monitor);
  int Monitor() const { return m_nMonitor; }

  int SurfaceWidth() const { return m_nSurfaceWidth; }
  int SurfaceHeight() const { return m_nSurfaceHeight; }
  const QImage& Surface() const { return m_surface; }
  // A word over the frame, as a pane says it ("" for none).
  void SetWord(const QString& word);
  const QString& Word() const { return m_word; }
  // Surfaces made so far (a frame of another size makes one).
  int SurfacesMade() const { return m_nSurfacesMade; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool m_bReady = false;
  int m_nSurfaceWidth = 0;
  int m_nSurfaceHeight = 0;
  int m_nMonitor = 0;
  int m_nSurfacesMade = 0;
  QImage m_surface;
  QString m_word;
};

class CEMapVideoPreviewWnd : public CVideoPreviewWnd {
 public:
  using CVideoPreviewWnd::CVideoPreviewWnd;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// Where the preview's pictures come from: the recorder model and the live
// engine (CLivePreviewSource), or a test's frames.
class IPreviewSource {
 public:
  virtual ~IPreviewSource() = default;
  // The camera of a device (the camera itself, a pin's camera, a POS
  // device's first camera), -1 for none.
  virtual int CameraOfDevice(int serverId, int deviceId) = 0;
  virtual bool IsCameraConnected(int serverId, int cameraId) = 0;
  // Being connected (or connected again) rather than stopped.
  virtual bool IsCameraConnecting(int /*serverId*/, int /*cameraId*/) { return false; }
  // -1 without a live channel.
  virtual int CameraChannel(int serverId, int cameraId) = 0;
  virtual int VideoWidth(int channel) = 0;
  virtual int VideoHeight(int channel) = 0;
  // 24-bit blue, green, red pixels into buffer, which holds width x height
  // of them; the picture's own size comes back in width and height.
  virtual bool Snapshot(int channel, BYTE* buffer, int& width, int& height) = 0;
};

class CLivePreviewSource : public IPreviewSource {
 public:
  CLivePreviewSource(CLiveView* engine, CRemoteServerMgr* servers) : m_pEngine(engine), m_pServers(servers) {}
  int CameraOfDevice(int serverId, int deviceId) override;
  bool IsCameraConnected(int serverId, int cameraId) override;
  bool IsCameraConnecting(int serverId, int cameraId) override;
  int CameraChannel(int serverId, int cameraId) override;
  int VideoWidth(int channel) override;
  int VideoHeight(int channel) override;
  bool Snapshot(int channel, BYTE* buffer, int& width, int& height) override;

 private:
  CLiveView* m_pEngine;
  CRemoteServerMgr* m_pServers;
};

class CEMapPreviewFeed {
 public:
  static constexpr int kBlankWidth = 320;
  static constexpr int kBlankHeight = 240;

  CEMapPreviewFeed();

  // One tick: the picture of deviceId's camera when it is connected and
  // has video, else black (no device: -1, a map, the "Device" item).
  void Update(IPreviewSource& source, int serverId, int deviceId, CVideoPreviewWnd& preview);

  int CapacityWidth() const { return m_nCapacityWidth; }
  int CapacityHeight() const { return m_nCapacityHeight; }
  size_t BufferBytes() const { return m_buffer.size(); }

 private:
  std::vector<BYTE> m_buffer;  // only grows: a steady size allocates nothing
  int m_nCapacityWidth = 640;
  int m_nCapacityHeight = 480;
  std::vector<BYTE> m_blank;
};

}  // namespace vistel
