/*
 * Resizes YV12 pictures through a scaler library loaded at run time, or copies them when the size
 * stays the same. The constructor looks up the entry points and fills the parameter block; Scale
 * makes a context when it has none and keeps it until one of the four sizes changes. If any entry
 * is missing the object stays unusable and Scale returns -1.
 */
#include "clientkit/codec/Swscale.h"

#include <xvid.h>

#include <cstring>

#include "clientkit/codec/CodecModule.h"

namespace clientkit {

DWORD ScalerCapabilitiesOf(unsigned xvidFlags) {
  DWORD caps = 0;
  if (xvidFlags & XVID_CPU_MMX) caps |= kQvProcCpuMmx;
  if (xvidFlags & XVID_CPU_MMXEXT) caps |= kQvProcCpuMmx2;
  if (xvidFlags & XVID_CPU_3DNOW) caps |= kQvProcCpu3dNow;
  return caps;
}

DWORD ScalerCapabilities() {
  // The static local runs the probe once, on the first call, even when several threads call
  // together. A failed probe counts as no capabilities.
  static const DWORD caps = [] {
    xvid_gbl_info_t info;
    memset(&info, 0, sizeof info);
    info.version = XVID_VERSION;
    return xvid_global(nullptr, XVID_GBL_INFO, &info, nullptr) < 0 ? 0u : ScalerCapabilitiesOf(info.cpu_flags);
  }();
  return caps;
}

Cswscale::Cswscale(int method, bool swapChroma) : m_swap(swapChroma) {
  m_module = LoadCodecModule("qvproc.dll");
  m_init = reinterpret_cast<InitMplayerProc>(CodecModuleEntry(m_module, "init_mplayer"));
  m_getContext = reinterpret_cast<SwsGetContextProc>(CodecModuleEntry(m_module, "sws_getContext"));
  m_freeContext = reinterpret_cast<SwsFreeContextProc>(CodecModuleEntry(m_module, "sws_freeContext"));
  m_scale = reinterpret_cast<SwsScaleOrderedProc>(CodecModuleEntry(m_module, "sws_scale_ordered"));
  m_params[0] = ScalerCapabilities();
  m_params[4] = static_cast<DWORD>(method);
  m_params[6] = static_cast<DWORD>(method);
  m_usable = m_init != nullptr && m_getContext != nullptr && m_freeContext != nullptr && m_scale != nullptr;
}

Cswscale::~Cswscale() {
  FreeContext();
  FreeCodecModule(m_module);
}

void Cswscale::FreeContext() {
  if (m_ctx != nullptr && m_freeContext != nullptr) m_freeContext(m_ctx);
  m_ctx = nullptr;
}

int Cswscale::Scale(const BYTE* src, int srcW, int srcH, BYTE* dst, int dstW, int dstH) {
  if (!m_usable || src == nullptr || dst == nullptr) return -1;
  if (srcW != m_srcW || srcH != m_srcH || dstW != m_dstW || dstH != m_dstH) FreeContext();
  if (m_ctx == nullptr) {
    // The choice overwrites kScaleAuto in the block, so later contexts keep it: a first source of
    // 704x576 gives nearest point, and a later one of 1920x1080 stays with that.
    if (m_params[4] == kScaleAuto) {
      const DWORD m = (srcW >= 800 || srcH >= 600) ? kScaleBicubic : kScalePoint;
      m_params[4] = m;
      m_params[6] = m;
    }
    const DWORD yv12 = 0x32315659;
    m_ctx = m_getContext(srcW, srcH, yv12, dstW, dstH, yv12, m_params, nullptr, nullptr);
    if (m_ctx == nullptr) return -1;
    ++m_made;
    m_srcW = srcW;
    m_srcH = srcH;
    m_dstW = dstW;
    m_dstH = dstH;
  }
  const size_t srcLuma = static_cast<size_t>(srcW) * srcH;
  if (srcW == dstW && srcH == dstH) {
    if (!m_swap) {
      memcpy(dst, src, srcLuma * 3 / 2);
    } else {
      // For 352x288 the luma takes 101376 bytes and each chroma plane 25344.
      const size_t q = srcLuma / 4;
      memcpy(dst, src, srcLuma);
      memcpy(dst + srcLuma, src + srcLuma + q, q);
      memcpy(dst + srcLuma + q, src + srcLuma, q);
    }
    return 0;
  }
  const size_t dstLuma = static_cast<size_t>(dstW) * dstH;
  const BYTE* s[3] = {src, src + srcLuma, src + srcLuma + srcLuma / 4};
  const int ss[3] = {srcW, srcW / 2, srcW / 2};
  BYTE* d1 = dst + dstLuma;
  BYTE* d2 = dst + dstLuma + dstLuma / 4;
  // The exchange costs no extra copy here: the scaler is simply given the two target chroma planes
  // in the other order.
  BYTE* d[3] = {dst, m_swap ? d2 : d1, m_swap ? d1 : d2};
  const int ds[3] = {dstW, dstW / 2, dstW / 2};
  return m_scale(m_ctx, s, ss, 0, srcH, d, ds);
}

}  // namespace clientkit
