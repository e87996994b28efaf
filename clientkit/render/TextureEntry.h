// CTextureEntry: one named texture of the overlay painter. Its picture is
// kept (a bitmap, Targa pixels or 32-bit pixels the painter rendered) so
// that the texture can be dropped when the device is lost and made again.
//
// The software device keeps every texture in 32 bits, with an opacity
// channel where the picture or the flags ask for one.
#pragma once

#include <QImage>
#include <memory>
#include <string>
#include <vector>

#include "clientkit/render/D3DDevice.h"

namespace clientkit {

constexpr DWORD TEXF_WHITE_TRANSPARENT = 0x1;
constexpr DWORD TEXF_BLACK_TRANSPARENT = 0x2;  // raw pixels: opacity follows brightness
constexpr DWORD TEXF_WANT_32BIT = 0x4;
constexpr DWORD TEXF_WANT_16BIT = 0x8;
constexpr DWORD TEXF_RAW_OPACITY = 0x10;

class CTextureEntry {
 public:
  // Puts the entry at the head of the list; the destructor unlinks it.
  CTextureEntry(CTextureEntry** head, const std::string& name, DWORD stage, DWORD flags);
  ~CTextureEntry();
  CTextureEntry(const CTextureEntry&) = delete;
  CTextureEntry& operator=(const CTextureEntry&) = delete;

  // The source name as a file, else the media folder followed by the
  // entry's name. ".bmp" and ".tga" files load; another extension or none
  // gives E_NOTIMPL, a missing file or unreadable bitmap DDERR_NOTFOUND,
  // a bad Targa E_FAIL.
  HRESULT LoadFromFile(const std::string& source);
  // The Targa reader on its own (types 2 and 10, 24 or 32 bits).
  HRESULT LoadTarga(const std::string& path);
  // Keeps width x height 32-bit pixels as a 32-bit DIB holds them
  // (0x00RRGGBB).
  void SetRawPixels(const DWORD* pixels, DWORD width, DWORD height);

  // (Re)creates the texture on the device from the kept picture.
  HRESULT Restore(CSoftDevice* device);
  void Invalidate() { m_pSurface.reset(); }

  // The folder of the "DXSDK Samples Path" registry value followed by
  // "D3DIM/Media/", or "" when the value is missing.
  static std::string MediaFolder();

  CTextureEntry* m_pNext = nullptr;
  std::string m_strName;  // at most 79 characters
  std::string m_strText;  // at most 79 characters
  DWORD m_dwWidth = 0;
  DWORD m_dwHeight = 0;
  DWORD m_dwStage = 0;
  DWORD m_dwBPP = 0;
  DWORD m_dwFlags = 0;
  BOOL m_bHasAlpha = FALSE;
  std::unique_ptr<QImage> m_pSurface;  // ARGB32, not premultiplied; null while not restored
  QImage m_bitmap;
  std::vector<DWORD> m_targa;  // R << 24 | G << 16 | B << 8 | A
  std::vector<DWORD> m_raw;    // 0x00RRGGBB

 private:
  CTextureEntry** m_ppHead;
};

}  // namespace clientkit
