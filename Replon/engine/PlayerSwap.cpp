// Moving channels between places on screen.
#include "Replon/engine/H264Player.h"

namespace replon {

void CH264Player::SwapChannels(int a, int b) { m_msgQueue.Post(kCmdSwapChannels, a, b, false); }

void CH264Player::UpdateRenderer() { m_msgQueue.Post(kCmdUpdateRenderer, 0, 0, false); }

void CH264Player::OnCmdSwapChannels(int a, int b) {
  if (a < 0 || a >= kPlayerChannels || b < 0 || b >= kPlayerChannels || a == b) return;
  CPlayChannel& sa = *m_pChannel[a];
  CPlayChannel& sb = *m_pChannel[b];
  const int slotA = sa.displaySlot.load();
  sa.displaySlot = sb.displaySlot.load();
  sb.displaySlot = slotA;
  m_renderer.SetSelectedChannel(sa.displaySlot);
  if (sa.width == sb.width && sa.height == sb.height) return;
  // Each place's surface now takes the other channel's pictures.
  for (CPlayChannel* s : {&sa, &sb}) {
    if (s->open && s->width > 0 && s->height > 0) m_renderer.CreateChannelSurface(s->displaySlot, s->width, s->height);
    else m_renderer.DestroyChannelSurface(s->displaySlot);
  }
}

}  // namespace replon
