/*
 * Shows a small live picture of the device selected on an e-map. The feed asks a source for the
 * camera, its state and a snapshot, widens the pixels to 32 bits and hands them to the window,
 * which copies them into its own surface and paints that stretched, with an optional word on top.
 * When no usable snapshot comes, the feed sends a black frame instead. The live source answers
 * from the server manager and the engine, and gives neutral values when it lacks them.
 */
#include "Vistel/emap/VideoPreviewWnd.h"

#include <QPainter>
#include <algorithm>
#include <cstring>

#include "Vistel/live/LiveView.h"
#include "Vistel/model/RemoteServerMgr.h"
#include "clientkit/platform/UiServices.h"
#include "clientkit/res/QvTrans.h"

namespace ck = clientkit;

namespace vistel {

// ------------------------------------------------------------ the window

CVideoPreviewWnd::CVideoPreviewWnd(QWidget* parent) : QWidget(parent) {
  // The video is never mirrored, whatever the language's direction.
  setLayoutDirection(Qt::LeftToRight);
  m_bReady = true;
}

CVideoPreviewWnd::~CVideoPreviewWnd() = default;

bool CVideoPreviewWnd::CreateSurface(int width, int height) {
  // The old surface goes first, so after a failure there is none and painting shows plain black.
  m_surface = QImage();
  if (width <= 0 || height <= 0) return false;
  QImage surface(width, height, QImage::Format_RGB32);
  if (surface.isNull()) {
    ck::Ui().MessageBox(0, "Failed to create back buffer surface.", "Error", ck::MB_OK | ck::MB_ICONERROR);
    return false;
  }
  m_surface = surface;
  ++m_nSurfacesMade;
  // A new QImage holds undefined pixels until it is filled.
  ClearSurface();
  m_nSurfaceWidth = width;
  m_nSurfaceHeight = height;
  return true;
}

void CVideoPreviewWnd::ClearSurface() {
  if (!m_surface.isNull()) m_surface.fill(0);
}

void CVideoPreviewWnd::SetMonitor(int monitor) {
  // One software display serves every monitor; only the index is kept.
  m_nMonitor = monitor;
}

// Takes 4 bytes per pixel with no gaps between rows. The size check divides instead of
// multiplying, so large sizes cannot overflow: for 640 by 480, 1228800 bytes give exactly 480
// rows, and one byte less gives 479 and is refused. The caller has to ask for the repaint.
bool CVideoPreviewWnd::DrawFrame(const BYTE* pixels, size_t byteCount, int width, int height) {
  if (!m_bReady || pixels == nullptr || width <= 0 || height <= 0) return false;
  // A frame shorter than its size says would be read past its end.
  if (byteCount / 4 / static_cast<size_t>(width) < static_cast<size_t>(height)) return false;
  if (m_surface.isNull() || width != m_nSurfaceWidth || height != m_nSurfaceHeight) CreateSurface(width, height);
  // The frame itself was valid, so a missing surface still counts as success.
  if (m_surface.isNull()) return true;
  const size_t row = static_cast<size_t>(width) * 4;
  for (int y = 0; y < m_nSurfaceHeight; ++y) memcpy(m_surface.scanLine(y), pixels + row * static_cast<size_t>(y), row);
  return true;
}

void CVideoPreviewWnd::SetWord(const QString& word) {
  // The feed sets the word on each update; an unchanged one causes no repaint.
  if (word == m_word) return;
  m_word = word;
  update();
}

void CVideoPreviewWnd::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
  if (!m_surface.isNull()) p.drawImage(rect(), m_surface);
  if (m_word.isEmpty()) return;
  // As the panes set their words: at most a seventh of the height, white.
  QFont font = p.font();
  // A height of 240 gives 34 pixels. A height of 30 would give 4 and is raised to 8, which also
  // keeps the size above zero in a tiny window.
  font.setPixelSize(std::max(8, height() / 7));
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(rect(), Qt::AlignCenter, m_word);
}

void CEMapVideoPreviewWnd::paintEvent(QPaintEvent* event) {
  if (width() <= 0 || height() <= 0) return;
  CVideoPreviewWnd::paintEvent(event);
}

// ------------------------------------------------------------ the source

int CLivePreviewSource::CameraOfDevice(int serverId, int deviceId) {
  return m_pServers != nullptr && deviceId >= 0 ? m_pServers->FindDevice(serverId, deviceId) : -1;
}

// Camera state 1 counts as connected; below, state 2 or a running reconnect counts as connecting.
bool CLivePreviewSource::IsCameraConnected(int serverId, int cameraId) {
  return m_pServers != nullptr && m_pServers->GetCameraState(serverId, cameraId) == 1;
}

bool CLivePreviewSource::IsCameraConnecting(int serverId, int cameraId) {
  return m_pServers != nullptr &&
         (m_pServers->GetCameraState(serverId, cameraId) == 2 || m_pServers->IsCameraReconnecting(serverId, cameraId));
}

int CLivePreviewSource::CameraChannel(int serverId, int cameraId) {
  return m_pServers != nullptr ? m_pServers->GetCameraChannel(serverId, cameraId) : -1;
}

int CLivePreviewSource::VideoWidth(int channel) { return m_pEngine ? m_pEngine->GetVideoWidth(channel) : 0; }

int CLivePreviewSource::VideoHeight(int channel) { return m_pEngine ? m_pEngine->GetVideoHeight(channel) : 0; }

bool CLivePreviewSource::Snapshot(int channel, BYTE* buffer, int& width, int& height) {
  return m_pEngine != nullptr && m_pEngine->GetSnapshot(channel, buffer, &width, &height) != 0;
}

// -------------------------------------------------------------- the feed

CEMapPreviewFeed::CEMapPreviewFeed()
    : m_buffer(static_cast<size_t>(640) * 480 * 4, 0),
      m_blank(static_cast<size_t>(kBlankWidth) * kBlankHeight * 4, 0) {}

void CEMapPreviewFeed::Update(IPreviewSource& source, int serverId, int deviceId, CVideoPreviewWnd& preview) {
  if (preview.width() <= 0 || preview.height() <= 0) return;
  // The black frame is the default and is replaced only after a snapshot passed each check.
  const BYTE* frame = m_blank.data();
  int w = kBlankWidth, h = kBlankHeight;
  const int camera = source.CameraOfDevice(serverId, deviceId);
  // A camera of the recorder that is not playing says so as its pane
  // does; a map or no camera stays black.
  std::string word;
  if (camera >= 0 && !source.IsCameraConnected(serverId, camera)) {
    word = source.IsCameraConnecting(serverId, camera) ? "Connecting" : "Stopped";
    ck::QvTrans().TranslateText(word);
  }
  // An empty word is passed on too, which clears the word of the device shown before.
  preview.SetWord(QString::fromStdString(word));
  if (camera >= 0 && source.IsCameraConnected(serverId, camera)) {
    const int channel = source.CameraChannel(serverId, camera);
    int vw = channel >= 0 ? source.VideoWidth(channel) : 0;
    int vh = channel >= 0 ? source.VideoHeight(channel) : 0;
    if (vw > 0 && vh > 0) {
      // Width and height are each held against the last allocation. After 1280 by 720, a picture
      // of 720 by 1280 allocates anew although the area is the same.
      if (vw > m_nCapacityWidth || vh > m_nCapacityHeight) {
        m_buffer.assign(static_cast<size_t>(vw) * static_cast<size_t>(vh) * 4, 0);
        m_nCapacityWidth = vw;
        m_nCapacityHeight = vh;
      }
      // The picture may have shrunk since its size was read; never grown:
      // the engine refuses a buffer too small.
      if (source.Snapshot(channel, m_buffer.data(), vw, vh) && vw > 0 && vh > 0 && vw <= m_nCapacityWidth &&
          vh <= m_nCapacityHeight) {
        // 24 to 32 bits in place, from the last pixel back.
        const size_t count = static_cast<size_t>(vw) * static_cast<size_t>(vh);
        // Pixel i moves from byte 3i to byte 4i, so going backwards never overwrites a pixel still
        // to be read. Forwards, writing pixel 0 to bytes 0 to 3 would destroy byte 3, where pixel
        // 1 begins.
        for (size_t i = count; i-- > 0;) {
          BYTE* out = &m_buffer[i * 4];
          const BYTE* in = &m_buffer[i * 3];
          // The first pixels overlap their own target: pixel 1 is read from bytes 3 to 5 and
          // written to 4 to 7. All three values are therefore read before the first write.
          const BYTE b = in[0], g = in[1], r = in[2];
          out[0] = b;
          out[1] = g;
          out[2] = r;
          out[3] = 0;
        }
        frame = m_buffer.data();
        w = vw;
        h = vh;
      }
    }
  }
  // The buffer may be larger than the picture; DrawFrame only needs it to be large enough.
  const size_t bytes = frame == m_blank.data() ? m_blank.size() : m_buffer.size();
  // The black frame is drawn as well, so the last picture of a stopped camera does not stay on
  // screen.
  preview.DrawFrame(frame, bytes, w, h);
  preview.update();
}

}  // namespace vistel
