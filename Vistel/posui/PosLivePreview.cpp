/*
 * Receives one camera's video and hands its pictures from the decoding thread to the window. Open
 * starts a session whose callback, OnFrame, converts each picture into m_frame and marks it
 * pending. Poll, called on the window's thread, draws the pending picture; m_lock guards the
 * buffer they share.
 */
#include "Vistel/posui/PosLivePreview.h"

#include <cstring>

#include "Vistel/emap/VideoPreviewWnd.h"
#include "Vistel/model/RemoteServer.h"
#include "clientkit/codec/StreamDecoders.h"
#include "clientkit/net/QVSPLiveClient.h"

namespace vistel {

CPosLivePreview::CPosLivePreview(CVideoPreviewWnd* preview)
    : m_pPreview(preview), m_frame(static_cast<size_t>(400) * 300 * 4, 0) {}

CPosLivePreview::~CPosLivePreview() { Close(); }

int CPosLivePreview::Open(const CRemoteServer& server, int cameraIndex, const std::string& livePath) {
  // A running session is kept and reported as success, so changing the camera takes a Close first.
  if (m_client) return 0;
  std::unique_ptr<clientkit::CQVSPLiveClient2> client(new clientkit::CQVSPLiveClient2);
  client->m_nChannel = cameraIndex;
  client->m_nPort = server.m_nPort;
  client->m_dwUserSession = server.m_dwSessionNo;
  client->SetDecoderFactory(clientkit::NewStreamDecoder);
  client->SetCallBack(&CPosLivePreview::OnFrame, &CPosLivePreview::OnAudio, this);
  client->SetEnableAudioVideo(false, true);
  const int result = client->Connect(livePath.c_str());
  if (result != 0) return result;
  // The session stays in the local pointer until all steps succeed, so IsOpen is never true for a
  // half-started one.
  if (!client->CreateDecoder() || client->HeaderLength() > kMaxStreamHeader || !client->Start()) {
    client->Close();
    return 606;
  }
  m_client = std::move(client);
  return 0;
}

void CPosLivePreview::Close() {
  if (!m_client) return;
  // The decoding thread has ended once Close returns.
  m_client->Close();
  m_client.reset();
}

void CPosLivePreview::OnFrame(int, BYTE* picture, int width, int height, void* user) {
  auto* self = static_cast<CPosLivePreview*>(user);
  if (self == nullptr || picture == nullptr || width <= 0 || height <= 0) return;
  std::lock_guard<std::mutex> lock(self->m_lock);
  const size_t need = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
  // A 640 x 480 picture needs 1228800 bytes, more than the initial 480000, so the buffer grows.
  if (self->m_frame.size() < need) self->m_frame.resize(need);
  self->m_colors.ConvertToRGB24Swapped(picture, width, height, self->m_frame.data(), width * 4, 32, FALSE);
  self->m_nWidth = width;
  self->m_nHeight = height;
  self->m_bPending = true;
}

bool CPosLivePreview::Poll() {
  if (!m_client) return false;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_bPending || m_nWidth <= 0) return false;
    m_bPending = false;
    // Drawn under the lock, since OnFrame could otherwise resize or overwrite the buffer
    // meanwhile.
    m_pPreview->DrawFrame(m_frame.data(), m_frame.size(), m_nWidth, m_nHeight);
  }
  ++m_nDrawn;
  m_pPreview->update();
  if (m_onDrawn) m_onDrawn();
  return true;
}

}  // namespace vistel
