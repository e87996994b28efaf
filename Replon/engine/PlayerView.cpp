// What the viewer does to a channel's picture: digital zoom and pan of its
// display slot, and the drawing callbacks and fisheye operations, which the
// picture filters (PictureFilters.h) carry out.
#include "Replon/engine/PlayEngine.h"

namespace replon {

void CPlayEngine::SetOsdCallback(OsdCallback routine, void* context, bool drawsOnPicture) {
  m_filters.SetOsdCallback(routine, context, drawsOnPicture);
}

// Routine and context change together under m_callbackLock, so a reader holding the same lock
// can't pair the new routine with the old context.
void CPlayEngine::SetStampCallback(StampCallback routine, void* context) {
  clientkit::CCritSecLock lock(m_callbackLock);
  m_pfnStamp = routine;
  m_pStampContext = context;
}

// ---- zoom and pan ----------------------------------------------------------------

int CPlayEngine::ZoomChannel(int channel) const {
  // -1 means the selected channel, read once so that the channel checked is also the one returned.
  // With channel 3 selected, -1 gives 3 while channel 3 is open and -1 otherwise; callers take a
  // negative result as nothing to do.
  const int ch = channel == -1 ? m_nSelChannel.load() : channel;
  return IsChannelOpen(ch) ? ch : -1;
}

// The renderer keeps zoom by display slot, not by channel number, so the channel is first resolved
// and then translated through DisplaySlot(). A closed channel changes nothing and asks for no
// redraw.
void CPlayEngine::ZoomIn(int channel) {
  const int ch = ZoomChannel(channel);
  if (ch < 0) return;
  m_renderer.ZoomIn(m_pChannel[ch]->DisplaySlot());
  AskRedraw();
}

void CPlayEngine::ZoomOut(int channel) {
  const int ch = ZoomChannel(channel);
  if (ch < 0) return;
  m_renderer.ZoomOut(m_pChannel[ch]->DisplaySlot());
  AskRedraw();
}

void CPlayEngine::ResetZoom(int channel) {
  const int ch = ZoomChannel(channel);
  if (ch < 0) return;
  m_renderer.ResetZoom(m_pChannel[ch]->DisplaySlot());
  AskRedraw();
}

void CPlayEngine::BeginPan(int channel) {
  const int ch = ZoomChannel(channel);
  if (ch < 0) return;
  m_renderer.BeginPan(m_pChannel[ch]->DisplaySlot());
  // A repaint is made from here only outside the playing state; during playback the call just
  // updates the renderer's pan state.
  if (m_nEngineState.load() != kStatePlaying) Repaint();
}

void CPlayEngine::Pan(int dx, int dy, int channel) {
  const int ch = ZoomChannel(channel);
  if (ch < 0) return;
  m_renderer.Pan(m_pChannel[ch]->DisplaySlot(), dx, dy);
  if (m_nEngineState.load() != kStatePlaying) Repaint();
}

// state is written only when TRUE is returned; for a channel that isn't open the caller's three
// values stay as they were.
BOOL CPlayEngine::GetZoomPosition(int channel, float state[3]) {
  const int ch = ZoomChannel(channel);
  if (ch < 0) return FALSE;
  m_renderer.GetZoomState(m_pChannel[ch]->DisplaySlot(), state);
  return TRUE;
}

void CPlayEngine::SetNoZoom(int channel, BOOL on) {
  const int ch = ZoomChannel(channel);
  if (ch < 0) return;
  m_renderer.SetNoZoom(m_pChannel[ch]->DisplaySlot(), on);
  AskRedraw();
}

// Unlike the zoom calls above, this one does not take -1 for the selected channel. The open check
// must stay on the left of &&, since the right side dereferences m_pChannel[channel].
bool CPlayEngine::IsChannelZoomed(int channel) {
  return IsChannelOpen(channel) && m_renderer.IsZoomed(m_pChannel[channel]->DisplaySlot());
}

// ---- fisheye (the picture filters' de-warpers) -----------------------------------

BOOL CPlayEngine::IsFisheyeEnabled(int ch) { return m_filters.IsFisheyeEnabled(ch); }

void CPlayEngine::StoreFisheyeView(int ch) { m_filters.StoreFisheyeView(ch); }

void CPlayEngine::ResetFisheye() { m_filters.ResetFisheye(); }

// The filters' answer decides whether a redraw is asked for, so a move they turn down costs none.
void CPlayEngine::MoveFisheyeView(int ch, float pan, float tilt, float zoom, int view) {
  if (m_filters.MoveFisheyeView(ch, pan, tilt, zoom, view)) AskRedraw();
}

void CPlayEngine::SetFisheyeViewType(int ch, int type) { m_filters.SetFisheyeViewType(ch, type); }

BOOL CPlayEngine::GetFisheyeViewType(int ch, int& type) { return m_filters.GetFisheyeViewType(ch, type); }

void CPlayEngine::SetFisheyeCameraPosition(int ch, int position) { m_filters.SetFisheyeCameraPosition(ch, position); }

BOOL CPlayEngine::GetFisheyeCameraPosition(int ch, int& position) {
  return m_filters.GetFisheyeCameraPosition(ch, position);
}

void CPlayEngine::SetFisheyeMode(int ch, int mode) { m_filters.SetFisheyeMode(ch, mode); }

BOOL CPlayEngine::GetFisheyeMode(int ch, int& mode) { return m_filters.GetFisheyeMode(ch, mode); }

// The settings are applied whether or not the fisheye is enabled. The enabled state is asked for
// afterwards, so the redraw follows the state that the new settings leave behind.
void CPlayEngine::ApplyFisheyeSettings(int ch) {
  m_filters.ApplyFisheyeSettings(ch);
  if (m_filters.IsFisheyeEnabled(ch)) AskRedraw();
}

void CPlayEngine::SetFisheyePtz(int ch, BOOL on) { m_filters.SetFisheyePtz(ch, on); }

BOOL CPlayEngine::IsFisheyePtz(int ch) { return m_filters.IsFisheyePtz(ch); }

void CPlayEngine::ResetFisheyePtz(int ch) {
  m_filters.ResetFisheyePtz(ch);
  if (m_filters.IsFisheyeEnabled(ch)) AskRedraw();
}

}  // namespace replon
