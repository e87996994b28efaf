// What the viewer does to a channel's picture: digital zoom and pan of its
// display slot, and the drawing callbacks and fisheye operations, which the
// picture filters (PictureFilters.h) carry out.
#include "Replon/engine/H264Player.h"

namespace replon {

void CH264Player::SetOsdCallback(OsdCallback routine, void* context, bool drawsOnPicture) {
  m_filters.SetOsdCallback(routine, context, drawsOnPicture);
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
  m_renderer.ZoomIn(m_pChannel[ch]->DisplaySlot());
  AskRedraw();
}

void CH264Player::ZoomOut(int channel) {
  const int ch = ZoomChannel(channel);
  if (ch < 0) return;
  m_renderer.ZoomOut(m_pChannel[ch]->DisplaySlot());
  AskRedraw();
}

void CH264Player::ResetZoom(int channel) {
  const int ch = ZoomChannel(channel);
  if (ch < 0) return;
  m_renderer.ResetZoom(m_pChannel[ch]->DisplaySlot());
  AskRedraw();
}

void CH264Player::BeginPan(int channel) {
  const int ch = ZoomChannel(channel);
  if (ch < 0) return;
  m_renderer.BeginPan(m_pChannel[ch]->DisplaySlot());
  if (m_nEngineState.load() != kStatePlaying) Repaint();
}

void CH264Player::Pan(int dx, int dy, int channel) {
  const int ch = ZoomChannel(channel);
  if (ch < 0) return;
  m_renderer.Pan(m_pChannel[ch]->DisplaySlot(), dx, dy);
  if (m_nEngineState.load() != kStatePlaying) Repaint();
}

BOOL CH264Player::GetZoomPosition(int channel, float state[3]) {
  const int ch = ZoomChannel(channel);
  if (ch < 0) return FALSE;
  m_renderer.GetZoomState(m_pChannel[ch]->DisplaySlot(), state);
  return TRUE;
}

void CH264Player::SetNoZoom(int channel, BOOL on) {
  const int ch = ZoomChannel(channel);
  if (ch < 0) return;
  m_renderer.SetNoZoom(m_pChannel[ch]->DisplaySlot(), on);
  AskRedraw();
}

bool CH264Player::IsChannelZoomed(int channel) {
  return IsChannelOpen(channel) && m_renderer.IsZoomed(m_pChannel[channel]->DisplaySlot());
}

// ---- fisheye (the picture filters' de-warpers) -----------------------------------

BOOL CH264Player::IsFisheyeEnabled(int ch) { return m_filters.IsFisheyeEnabled(ch); }

void CH264Player::StoreFisheyeView(int ch) { m_filters.StoreFisheyeView(ch); }

void CH264Player::ResetFisheye() { m_filters.ResetFisheye(); }

void CH264Player::MoveFisheyeView(int ch, float pan, float tilt, float zoom, int view) {
  if (m_filters.MoveFisheyeView(ch, pan, tilt, zoom, view)) AskRedraw();
}

void CH264Player::SetFisheyeViewType(int ch, int type) { m_filters.SetFisheyeViewType(ch, type); }

BOOL CH264Player::GetFisheyeViewType(int ch, int& type) { return m_filters.GetFisheyeViewType(ch, type); }

void CH264Player::SetFisheyeCameraPosition(int ch, int position) { m_filters.SetFisheyeCameraPosition(ch, position); }

BOOL CH264Player::GetFisheyeCameraPosition(int ch, int& position) {
  return m_filters.GetFisheyeCameraPosition(ch, position);
}

void CH264Player::SetFisheyeMode(int ch, int mode) { m_filters.SetFisheyeMode(ch, mode); }

BOOL CH264Player::GetFisheyeMode(int ch, int& mode) { return m_filters.GetFisheyeMode(ch, mode); }

void CH264Player::ApplyFisheyeSettings(int ch) {
  m_filters.ApplyFisheyeSettings(ch);
  if (m_filters.IsFisheyeEnabled(ch)) AskRedraw();
}

void CH264Player::SetFisheyePtz(int ch, BOOL on) { m_filters.SetFisheyePtz(ch, on); }

BOOL CH264Player::IsFisheyePtz(int ch) { return m_filters.IsFisheyePtz(ch); }

void CH264Player::ResetFisheyePtz(int ch) {
  m_filters.ResetFisheyePtz(ch);
  if (m_filters.IsFisheyeEnabled(ch)) AskRedraw();
}

}  // namespace replon
