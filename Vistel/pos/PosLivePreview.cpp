#include "Vistel/pos/PosLivePreview.h"

#include "Vistel/model/RemoteServer.h"
#include "clientkit/codec/StreamDecoders.h"
#include "clientkit/net/QVSPLiveClient.h"
#include "clientkit/render/ColorSpace.h"
#include "formats/ReplyCodes.h"

namespace vistel {

namespace ck = clientkit;

int CPosLivePreview::Open(CRemoteServer& server, int cameraIndex) {
  if (m_pClient != nullptr) return 0;
  if (cameraIndex < 0 || cameraIndex >= static_cast<int>(server.m_Cameras.size()) ||
      server.m_Cameras[static_cast<size_t>(cameraIndex)] == nullptr)
    return 404;
  auto* client = new ck::CQVSPLiveClient2;
  client->m_nChannel = cameraIndex;
  client->m_nPort = server.m_nPort;
  client->m_dwUserSession = server.m_dwSessionNo;
  client->SetDecoderFactory(ck::NewStreamDecoder);
  client->SetCallBack(&CPosLivePreview::OnVideo, &CPosLivePreview::OnAudio, this);
  client->SetEnableAudioVideo(false, true);
  const int result = client->Connect(server.m_Cameras[static_cast<size_t>(cameraIndex)]->m_strUri.c_str());
  if (result != 0) {
    delete client;
    return result;
  }
  if (!client->CreateDecoder() || client->HeaderLength() > ck::kStreamHeaderMax || !client->Start()) {
    client->Close();
    delete client;
    return kReplyNoAnswer;
  }
  m_pClient = client;
  return 0;
}

void CPosLivePreview::Close() {
  if (m_pClient == nullptr) return;
  // Close ends the decoder's thread: no picture arrives after it.
  m_pClient->Close();
  delete m_pClient;
  m_pClient = nullptr;
  CMutexLock g(m_slotLock);
  m_bFull = false;
}

void CPosLivePreview::OnVideo(int, BYTE* picture, int width, int height, void* user) {
  auto* self = static_cast<CPosLivePreview*>(user);
  if (picture == nullptr || width <= 0 || height <= 0) return;
  static const ck::CColorSpace kColors;
  CMutexLock g(self->m_slotLock);
  self->m_slot.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  kColors.ConvertToRGB24Swapped(picture, width, height, self->m_slot.data(), width * 4, 32, FALSE);
  for (size_t i = 3; i < self->m_slot.size(); i += 4) self->m_slot[i] = 0xFF;
  if (self->m_bFull) ++self->m_nDropped;
  self->m_nWidth = width;
  self->m_nHeight = height;
  self->m_bFull = true;
}

bool CPosLivePreview::TakeFrame(std::vector<BYTE>& pixels, int& width, int& height) {
  CMutexLock g(m_slotLock);
  if (!m_bFull) return false;
  pixels.swap(m_slot);
  width = m_nWidth;
  height = m_nHeight;
  m_bFull = false;
  return true;
}

int CPosLivePreview::Dropped() const {
  CMutexLock g(m_slotLock);
  return m_nDropped;
}

}  // namespace vistel
