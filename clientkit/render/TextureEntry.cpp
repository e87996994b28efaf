#include "clientkit/render/TextureEntry.h"

#include <stdio.h>
#include <strings.h>

#include <algorithm>

#include "clientkit/platform/FileRegistry.h"

namespace clientkit {

namespace {

constexpr size_t kMaxTargaBytes = 256u << 20;

int RoundUpPow2(int v) {
  int p = 1;
  while (p < v) p <<= 1;
  return p;
}

bool ReadFile(const std::string& path, std::vector<BYTE>& out) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return false;
  out.clear();
  BYTE buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) {
    out.insert(out.end(), buf, buf + n);
    if (out.size() > kMaxTargaBytes) break;
  }
  fclose(f);
  return true;
}

bool CanOpen(const std::string& path) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return false;
  fclose(f);
  return true;
}

}  // namespace

CTextureEntry::CTextureEntry(CTextureEntry** head, const std::string& name, DWORD stage, DWORD flags)
    : m_strName(name.substr(0, 79)), m_dwStage(stage), m_dwFlags(flags), m_ppHead(head) {
  if (m_ppHead) {
    m_pNext = *m_ppHead;
    *m_ppHead = this;
  }
}

CTextureEntry::~CTextureEntry() {
  if (!m_ppHead) return;
  for (CTextureEntry** p = m_ppHead; *p; p = &(*p)->m_pNext) {
    if (*p == this) {
      *p = m_pNext;
      break;
    }
  }
}

std::string CTextureEntry::MediaFolder() {
  std::string folder;
  if (!CFileRegistry::QueryString(RegHive::LocalMachine, "Software\\Microsoft\\DirectX", "DXSDK Samples Path", folder))
    return "";
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder + "D3DIM/Media/";
}

HRESULT CTextureEntry::LoadFromFile(const std::string& source) {
  std::string path = source;
  if (!CanOpen(path)) {
    path = MediaFolder() + m_strName;
    if (!CanOpen(path)) return DDERR_NOTFOUND;
  }
  const size_t dot = source.rfind('.');
  const std::string ext = dot == std::string::npos ? "" : source.substr(dot);
  if (strcasecmp(ext.c_str(), ".bmp") == 0) {
    QImage image;
    if (!image.load(QString::fromStdString(path), "BMP")) return DDERR_NOTFOUND;
    m_bitmap = image;
    return S_OK;
  }
  if (strcasecmp(ext.c_str(), ".tga") == 0) return LoadTarga(path);
  return E_NOTIMPL;
}

HRESULT CTextureEntry::LoadTarga(const std::string& path) {
  std::vector<BYTE> file;
  if (!ReadFile(path, file)) return DDERR_NOTFOUND;
  if (file.size() < 18) return E_FAIL;
  const BYTE* h = file.data();
  if (h[1] != 0 || (h[2] != 2 && h[2] != 10)) return E_FAIL;
  const DWORD width = h[12] | (h[13] << 8);
  const DWORD height = h[14] | (h[15] << 8);
  const int depth = h[16];
  const bool topDown = (h[17] & 0x20) != 0;
  if ((depth != 24 && depth != 32) || width == 0 || height == 0) return E_FAIL;
  const size_t bpp = depth / 8;
  size_t pos = 18 + h[0];
  const size_t end = file.size();
  const size_t count = static_cast<size_t>(width) * height;
  std::vector<DWORD> pixels(count);
  auto readPixel = [&](DWORD& out) {
    if (pos + bpp > end) return false;
    const BYTE* p = file.data() + pos;
    const DWORD a = bpp == 4 ? p[3] : 255;
    out = (DWORD(p[2]) << 24) | (DWORD(p[1]) << 16) | (DWORD(p[0]) << 8) | a;
    pos += bpp;
    return true;
  };
  // Pixels arrive in file order; row i of the file is row i in memory only
  // when the origin is at the top.
  auto place = [&](size_t index, DWORD value) {
    const size_t fileRow = index / width;
    const size_t row = topDown ? fileRow : height - 1 - fileRow;
    pixels[row * width + index % width] = value;
  };
  size_t n = 0;
  if (h[2] == 2) {
    for (; n < count; ++n) {
      DWORD v;
      if (!readPixel(v)) return E_FAIL;
      place(n, v);
    }
  } else {
    while (n < count) {
      if (pos >= end) return E_FAIL;
      const BYTE packet = file[pos++];
      const size_t run = (packet & 0x7F) + 1;
      if (packet & 0x80) {
        DWORD v;
        if (!readPixel(v)) return E_FAIL;
        for (size_t i = 0; i < run && n < count; ++i) place(n++, v);
      } else {
        for (size_t i = 0; i < run && n < count; ++i) {
          DWORD v;
          if (!readPixel(v)) return E_FAIL;
          place(n++, v);
        }
      }
    }
  }
  m_bHasAlpha = FALSE;
  for (DWORD v : pixels) {
    if ((v & 0xFF) != 0xFF) {
      m_bHasAlpha = TRUE;
      break;
    }
  }
  m_targa.swap(pixels);
  m_dwWidth = width;
  m_dwHeight = height;
  m_dwBPP = depth;
  return S_OK;
}

void CTextureEntry::SetRawPixels(const DWORD* pixels, DWORD width, DWORD height) {
  m_raw.assign(pixels, pixels + static_cast<size_t>(width) * height);
  m_dwWidth = width;
  m_dwHeight = height;
}

HRESULT CTextureEntry::Restore(CSoftDevice* device) {
  m_pSurface.reset();
  if (!device) return E_INVALIDARG;
  const D3DDeviceEntry& caps = device->Entry();
  int w = static_cast<int>(m_dwWidth), h = static_cast<int>(m_dwHeight);
  if (!m_bitmap.isNull() && (w == 0 || h == 0)) {
    w = m_bitmap.width();
    h = m_bitmap.height();
  }
  if (w <= 0 || h <= 0) return E_FAIL;
  if (caps.pow2Textures) {
    w = RoundUpPow2(w);
    h = RoundUpPow2(h);
  }
  w = std::min(w, caps.maxTextureWidth > 0 ? caps.maxTextureWidth : 256);
  h = std::min(h, caps.maxTextureHeight > 0 ? caps.maxTextureHeight : 256);
  if (caps.squareTextures) w = h = std::max(w, h);
  std::unique_ptr<QImage> tex(new QImage(w, h, QImage::Format_ARGB32));
  if (tex->isNull()) return E_OUTOFMEMORY;
  tex->fill(0);
  const int pw = std::min<int>(w, m_dwWidth ? m_dwWidth : w), ph = std::min<int>(h, m_dwHeight ? m_dwHeight : h);
  if (!m_bitmap.isNull()) {
    const QImage src = m_bitmap.convertToFormat(QImage::Format_ARGB32);
    const bool keyed = (m_dwFlags & (TEXF_WHITE_TRANSPARENT | TEXF_BLACK_TRANSPARENT)) != 0;
    const QRgb key = (m_dwFlags & TEXF_WHITE_TRANSPARENT) ? 0xFFFFFF : 0;
    for (int y = 0; y < std::min(h, src.height()); ++y) {
      const QRgb* in = reinterpret_cast<const QRgb*>(src.constScanLine(y));
      QRgb* out = reinterpret_cast<QRgb*>(tex->scanLine(y));
      for (int x = 0; x < std::min(w, src.width()); ++x) {
        const QRgb c = in[x] & 0xFFFFFF;
        out[x] = keyed ? (c == key ? c : (c | 0xFF000000u)) : (in[x] | 0xFF000000u);
      }
    }
  } else if (!m_targa.empty()) {
    for (int y = 0; y < ph; ++y) {
      QRgb* out = reinterpret_cast<QRgb*>(tex->scanLine(y));
      for (int x = 0; x < pw; ++x) {
        const DWORD v = m_targa[static_cast<size_t>(y) * m_dwWidth + x];
        out[x] = qRgba(v >> 24, (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
      }
    }
  } else if (!m_raw.empty()) {
    for (int y = 0; y < ph; ++y) {
      QRgb* out = reinterpret_cast<QRgb*>(tex->scanLine(y));
      for (int x = 0; x < pw; ++x) {
        const DWORD v = m_raw[static_cast<size_t>(y) * m_dwWidth + x];
        const int r = (v >> 16) & 0xFF, g = (v >> 8) & 0xFF, b = v & 0xFF;
        out[x] = qRgba(r, g, b, (r + g + b) / 3);
      }
    }
  } else {
    return E_FAIL;
  }
  m_pSurface = std::move(tex);
  return S_OK;
}

}  // namespace clientkit
