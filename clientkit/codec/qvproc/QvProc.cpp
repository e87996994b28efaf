// libqvproc.so: YV12 scaling between any two sizes through the system's
// libswscale, reached by dlsym so that our entries of the same names never
// stand in for it.
#include "clientkit/codec/qvproc/QvProc.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

// Not libswscale's header: its declarations would be ours.
extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/version_major.h>
}

namespace {

constexpr int kSwsBicubic = 4;

struct Real {
  void* (*getContext)(int, int, AVPixelFormat, int, int, AVPixelFormat, int, void*, void*, const double*) = nullptr;
  void (*freeContext)(void*) = nullptr;
  int (*scale)(void*, const uint8_t* const*, const int*, int, int, uint8_t* const*, const int*) = nullptr;
};

#define QV_STR2(x) #x
#define QV_STR(x) QV_STR2(x)

const Real& Lib() {
  static Real real;
  static std::once_flag once;
  std::call_once(once, [] {
    void* h = dlopen("libswscale.so." QV_STR(LIBSWSCALE_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
    if (h == nullptr) return;
    real.getContext = reinterpret_cast<decltype(real.getContext)>(dlsym(h, "sws_getContext"));
    real.freeContext = reinterpret_cast<decltype(real.freeContext)>(dlsym(h, "sws_freeContext"));
    real.scale = reinterpret_cast<decltype(real.scale)>(dlsym(h, "sws_scale"));
  });
  return real;
}

constexpr DWORD kYv12 = 0x32315659;  // "YV12"

// The methods libswscale knows; the capability bits are its own business.
constexpr int kMethodMask = 0x7FF;

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int init_mplayer() { return Lib().getContext != nullptr ? 0 : -1; }

__attribute__((visibility("default"))) void* sws_getContext(int srcW, int srcH, DWORD srcFormat, int dstW, int dstH,
                                                            DWORD dstFormat, const DWORD* params, void*, void*) {
  const Real& r = Lib();
  if (r.getContext == nullptr || params == nullptr || srcFormat != kYv12 || dstFormat != kYv12) return nullptr;
  if (srcW <= 0 || srcH <= 0 || dstW <= 0 || dstH <= 0 || srcW > 8192 || srcH > 8192 || dstW > 8192 || dstH > 8192)
    return nullptr;
  int method = static_cast<int>(params[4]) & kMethodMask;
  if (method == 0) method = kSwsBicubic;
  return r.getContext(srcW, srcH, AV_PIX_FMT_YUV420P, dstW, dstH, AV_PIX_FMT_YUV420P, method, nullptr, nullptr,
                      nullptr);
}

__attribute__((visibility("default"))) void sws_freeContext(void* ctx) {
  if (ctx != nullptr && Lib().freeContext != nullptr) Lib().freeContext(ctx);
}

__attribute__((visibility("default"))) int sws_scale_ordered(void* ctx, const BYTE* const* src, const int* srcStride,
                                                             int sliceY, int sliceH, BYTE* const* dst,
                                                             const int* dstStride) {
  if (ctx == nullptr || src == nullptr || dst == nullptr || Lib().scale == nullptr) return -1;
  // YV12 gives Cr before Cb: libswscale's 4:2:0 wants Cb first.
  const uint8_t* const s[4] = {src[0], src[2], src[1], nullptr};
  const int ss[4] = {srcStride[0], srcStride[2], srcStride[1], 0};
  uint8_t* const d[4] = {dst[0], dst[2], dst[1], nullptr};
  const int ds[4] = {dstStride[0], dstStride[2], dstStride[1], 0};
  return Lib().scale(ctx, s, ss, sliceY, sliceH, d, ds);
}

}  // extern "C"
