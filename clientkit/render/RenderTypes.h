// The geometry, colour and result names the drawing code keeps from the
// Windows graphics interfaces it was written against.
#pragma once

#include "base/Types.h"
#include "clientkit/res/ColorRef.h"

namespace clientkit {

struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};

struct POINT {
  LONG x;
  LONG y;
};

struct SIZE {
  LONG cx;
  LONG cy;
};

constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
// A named texture or image that is not there.
constexpr HRESULT DDERR_NOTFOUND = static_cast<HRESULT>(0x887600FFu);
// The device lost its surfaces; everything on it must be made again.
constexpr HRESULT DDERR_SURFACELOST = static_cast<HRESULT>(0x887601C2u);
// The blitter cannot do what was asked (same number as E_NOTIMPL).
constexpr HRESULT DDERR_UNSUPPORTED = E_NOTIMPL;

// A COLORREF as the device takes it: 0xAARRGGBB, red and blue exchanged,
// the opacity in the top byte.
constexpr DWORD DeviceColor(COLORREF c, int opacity = 0) {
  return (static_cast<DWORD>(opacity & 0xFF) << 24) | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

}  // namespace clientkit
