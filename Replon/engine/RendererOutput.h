// CRendererOutput: the window's renderer as the engine's output. The
// renderer's folder comes before the engine's, so the engine's side of
// the seam is this forwarder, not the renderer itself.
#pragma once

#include "Replon/engine/PlayerOutput.h"
#include "Replon/render/D3DSystem2.h"

namespace replon {

class CRendererOutput final : public IPlayerOutput {
 public:
  // renderer outlives this.
  explicit CRendererOutput(CD3DSystem2& renderer) : m_renderer(renderer) {}
  bool IsInitialised() const override { return m_renderer.IsInitialised(); }
  void QueueFrame(int slot, const BYTE* picture, int length, BOOL paddedRows) override {
    m_renderer.QueueFrame(slot, picture, length, paddedRows);
  }
  void QueueFrame(int slot, const clientkit::CDecodedPicture& picture) override {
    m_renderer.QueueFrame(slot, picture);
  }
  void Render(BOOL waitVerticalBlank) override { m_renderer.Render(waitVerticalBlank); }

 private:
  CD3DSystem2& m_renderer;
};

}  // namespace replon
