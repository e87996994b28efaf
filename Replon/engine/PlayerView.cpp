// What the viewer does to a channel's picture: digital zoom and pan of its
// display slot, fisheye de-warping, and the drawing callbacks.
#include "Replon/engine/H264Player.h"

namespace replon {

void CH264Player::SetOsdCallback(OsdCallback routine, void* context, bool drawsOnPicture) {
  clientkit::CCritSecLock lock(m_callbackLock);
  m_pfnOsd = routine;
  m_pOsdContext = context;
  m_bOsdDraws = drawsOnPicture;
}

void CH264Player::SetStampCallback(StampCallback routine, void* context) {
  clientkit::CCritSecLock lock(m_callbackLock);
  m_pfnStamp = routine;
  m_pStampContext = context;
}

// ---- zoom and pan ----------------------------------------------------------------

int CH264Player::ZoomChannel(int channel) const {
  const int ch = channel == -1 ? m_nSelChannel.load() : channel;
  return IsChannelOpen(ch) ? ch : -1;
}

void CH264Player::ZoomIn(int channel) {
  const int ch = ZoomChannel(channel);
  if (ch < 0) return;
  m_renderer.ZoomIn(m_pChannel[ch]->displaySlot);
  AskRedraw();
}

void CH264Player::ZoomOut(int channel) {
  const int ch = ZoomChannel(channel);
  if (ch < 0) return;
  m_renderer.ZoomOut(m_pChannel[ch]->displaySlot);
  AskRedraw();
}

void CH264Player::ResetZoom(int channel) {
  const int ch = ZoomChannel(channel);
  if (ch < 0) return;
  m_renderer.ResetZoom(m_pChannel[ch]->displaySlot);
  AskRedraw();
}

void CH264Player::BeginPan(int channel) {
  const int ch = ZoomChannel(channel);
  if (ch < 0) return;
  m_renderer.BeginPan(m_pChannel[ch]->displaySlot);
  if (m_nEngineState.load() != kStatePlaying) Repaint();
}

void CH264Player::Pan(int dx, int dy, int channel) {
  const int ch = ZoomChannel(channel);
  if (ch < 0) return;
  m_renderer.Pan(m_pChannel[ch]->displaySlot, dx, dy);
  if (m_nEngineState.load() != kStatePlaying) Repaint();
}

BOOL CH264Player::GetZoomPosition(int channel, float state[3]) {
  const int ch = ZoomChannel(channel);
  if (ch < 0) return FALSE;
  m_renderer.GetZoomState(m_pChannel[ch]->displaySlot, state);
  return TRUE;
}

void CH264Player::SetNoZoom(int channel, BOOL on) {
  const int ch = ZoomChannel(channel);
  if (ch < 0) return;
  m_renderer.SetNoZoom(m_pChannel[ch]->displaySlot, on);
  AskRedraw();
}

bool CH264Player::IsChannelZoomed(int channel) {
  return IsChannelOpen(channel) && m_renderer.IsZoomed(m_pChannel[channel]->displaySlot);
}

// ---- fisheye ----------------------------------------------------------------------

namespace {

bool FisheyeChannel(int ch) { return ch >= 0 && ch < kFisheyeChannels; }

}  // namespace

int CH264Player::OnCmdEnableFisheye(int ch) {
  if (!FisheyeChannel(ch)) return 0;
  clientkit::CIMVPostProcess& imv = *m_pImv[ch];
  if (imv.IsSetUp()) return 1;
  int position = 0;
  if (ch < kPlayerChannels && m_pChannel[ch]->source &&
      !m_pChannel[ch]->source->GetImmerVisionCameraPosition(position)) {
    position = 0;
  }
  {
    clientkit::CCritSecLock lock(m_fisheyeLock);
    m_imvParams[ch].cameraPosition = position;
    imv.SetParams(m_imvParams[ch]);
  }
  if (ch >= kPlayerChannels) return 0;  // no picture to set it up with
  FrameRecord& last = m_pChannel[ch]->lastFrame;
  if (last.data.empty()) return 0;
  return imv.Setup(last.data.data(), last.width, last.height) ? 1 : 0;
}

BOOL CH264Player::IsFisheyeEnabled(int ch) { return FisheyeChannel(ch) && m_pImv[ch]->IsSetUp() ? TRUE : FALSE; }

void CH264Player::StoreFisheyeView(int ch) {
  if (!IsFisheyeEnabled(ch)) return;
  {
    clientkit::CCritSecLock lock(m_fisheyeLock);
    m_pImv[ch]->GetParams(&m_imvParams[ch]);
  }
  m_pImv[ch]->Reset();
}

void CH264Player::ResetFisheye() {
  clientkit::CCritSecLock lock(m_fisheyeLock);
  for (int ch = 0; ch < kFisheyeChannels; ++ch) {
    m_pImv[ch]->Reset();
    m_pImv[ch]->GetParams(&m_imvParams[ch]);  // a reset de-warper holds the defaults
  }
}

void CH264Player::MoveFisheyeView(int ch, float pan, float tilt, float zoom, int view) {
  if (!IsFisheyeEnabled(ch)) return;
  m_pImv[ch]->SetPosition(pan, tilt, zoom, 0, view);
  AskRedraw();
}

void CH264Player::SetFisheyeViewType(int ch, int type) {
  if (IsFisheyeEnabled(ch)) m_pImv[ch]->SetViewType(type);
}

BOOL CH264Player::GetFisheyeViewType(int ch, int& type) {
  return IsFisheyeEnabled(ch) && m_pImv[ch]->GetViewType(&type) ? TRUE : FALSE;
}

void CH264Player::SetFisheyeCameraPosition(int ch, int position) {
  if (IsFisheyeEnabled(ch)) m_pImv[ch]->SetCameraPosition(position);
}

BOOL CH264Player::GetFisheyeCameraPosition(int ch, int& position) {
  return IsFisheyeEnabled(ch) && m_pImv[ch]->GetCameraPosition(&position) ? TRUE : FALSE;
}

void CH264Player::SetFisheyeMode(int ch, int mode) {
  if (!FisheyeChannel(ch)) return;
  clientkit::CCritSecLock lock(m_fisheyeLock);
  m_nFisheyeMode[ch] = mode;
}

BOOL CH264Player::GetFisheyeMode(int ch, int& mode) {
  if (!FisheyeChannel(ch)) return FALSE;
  clientkit::CCritSecLock lock(m_fisheyeLock);
  mode = m_nFisheyeMode[ch];
  return TRUE;
}

clientkit::IMVSettings CH264Player::GetFisheyeSettings(int ch) {
  clientkit::IMVSettings s{};
  if (!FisheyeChannel(ch)) return s;
  clientkit::CCritSecLock lock(m_fisheyeLock);
  return m_imvParams[ch];
}

}  // namespace replon
