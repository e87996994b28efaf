// Moving channels between places on screen.
#include "Replon/engine/PlayEngine.h"

namespace replon {

void CPlayEngine::SwapChannels(int a, int b) { m_msgQueue.Post(kCmdSwapChannels, a, b, false); }

void CPlayEngine::UpdateRenderer() { m_msgQueue.Post(kCmdUpdateRenderer, 0, 0, false); }

void CPlayEngine::OnCmdSwapChannels(int a, int b) {
  if (a < 0 || a >= kPlayerChannels || b < 0 || b >= kPlayerChannels || a == b) return;
  CPlayChannel& sa = *m_pChannel[a];
  CPlayChannel& sb = *m_pChannel[b];
  const int slotA = sa.DisplaySlot();
  sa.SetDisplaySlot(sb.DisplaySlot());
  sb.SetDisplaySlot(slotA);
  m_renderer.SetSelectedChannel(sa.DisplaySlot());
  if (sa.Width() == sb.Width() && sa.Height() == sb.Height()) return;
  // Each place's surface now takes the other channel's pictures.
  for (CPlayChannel* s : {&sa, &sb}) {
    if (s->IsOpen() && s->Width() > 0 && s->Height() > 0)
      m_renderer.CreateChannelSurface(s->DisplaySlot(), s->Width(), s->Height());
    else m_renderer.DestroyChannelSurface(s->DisplaySlot());
  }
}

}  // namespace replon
