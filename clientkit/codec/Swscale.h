// Cswscale: resizes YV12 pictures through the maker's scaler library
// (libqvproc.so, loaded by name). Equal sizes only copy (exchanging the
// chroma planes when asked). One object serves one pane.
#pragma once

#include "base/Types.h"
#include "clientkit/codec/qvproc/QvProc.h"

namespace clientkit {

// The processor capabilities for the scaler's parameter block, from
// xvidcore's probe, worked out once per process.
DWORD ScalerCapabilities();
// The same mapping, for a given set of xvidcore flags.
DWORD ScalerCapabilitiesOf(unsigned xvidFlags);

class Cswscale {
 public:
  // method: libswscale's numbering, or 4096 to choose by the first source
  // (bicubic from 800 wide or 600 high, else nearest point) for life.
  Cswscale(int method, bool swapChroma);
  virtual ~Cswscale();
  Cswscale(const Cswscale&) = delete;
  Cswscale& operator=(const Cswscale&) = delete;

  // 0 for a copy, the scaler's result otherwise; -1 without the library or
  // a context (the target is then untouched).
  int Scale(const BYTE* src, int srcW, int srcH, BYTE* dst, int dstW, int dstH);
  void FreeContext();

  bool Usable() const { return m_usable; }
  int Method() const { return static_cast<int>(m_params[4]); }
  // How many contexts were made: a size change makes a new one.
  int ContextsMade() const { return m_made; }

 private:
  InitMplayerProc m_init = nullptr;
  SwsGetContextProc m_getContext = nullptr;
  SwsFreeContextProc m_freeContext = nullptr;
  SwsScaleOrderedProc m_scale = nullptr;
  void* m_ctx = nullptr;
  DWORD m_params[kQvProcParamWords] = {};
  int m_srcW = 0, m_srcH = 0, m_dstW = 0, m_dstH = 0;
  bool m_swap;
  void* m_module = nullptr;
  bool m_usable = false;
  int m_made = 0;
};

}  // namespace clientkit
