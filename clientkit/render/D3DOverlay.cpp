/*
 * Draws lines, boxes, pictures and text into the scene a CSoftDevice has open, and keeps the
 * textures for them in a linked list searched by name. Text takes three steps: UpkeepGlyphs gets
 * the characters into the current font's glyph texture, LayoutText turns them into source and
 * target rectangles, and DrawQuads copies those out of a tinted copy of the texture. Tinted copies
 * are cached under the address of the surface they were made from, so code that replaces or frees
 * a surface has to drop its tints first.
 */
#include "clientkit/render/D3DOverlay.h"

#include <QFontMetrics>
#include <QPainter>
#include <cmath>

#include "clientkit/platform/CodePage.h"

namespace clientkit {

namespace {

// COLORREF keeps red in the low byte, so 0x000000FF gives pure red.
QColor Opaque(COLORREF c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

}  // namespace

CD3DOverlay::CD3DOverlay() {
  auto set = std::make_unique<CGlyphTexture>();
  m_pGlyphs = set.get();
  // The map key must equal the name UpkeepGlyphs gives the texture entry, because SetTextFont
  // destroys entries by map key.
  m_glyphSets.emplace(set->Key(), std::move(set));
}

CD3DOverlay::~CD3DOverlay() { DestroyAllTextures(); }

QPainter* CD3DOverlay::ScenePainter(CSoftDevice* device) { return device ? device->Painter() : nullptr; }

// Only the first 79 characters of the name asked for are compared, so longer names that agree in
// those find the same entry.
CTextureEntry* CD3DOverlay::Find(const std::string& name) const {
  for (CTextureEntry* e = m_pHead; e; e = e->m_pNext)
    if (e->m_strName == name.substr(0, 79)) return e;
  return nullptr;
}

HRESULT CD3DOverlay::AddTexture(const std::string& name, const std::string& source, DWORD stage, DWORD flags) {
  if (name.empty()) return E_INVALIDARG;
  // A name already in the list counts as success and its source is not loaded again;
  // DestroyTexture has to come first to change the picture.
  if (Find(name)) return S_OK;
  CTextureEntry* e = new CTextureEntry(&m_pHead, name, stage, flags);
  const HRESULT hr = e->LoadFromFile(source);
  if (hr != S_OK) {
    // The entry was given the list head when it was made, so a failed load must delete it or later
    // lookups would find an entry without a picture.
    delete e;
    return hr;
  }
  if (!e->m_bitmap.isNull()) {
    e->m_dwWidth = e->m_bitmap.width();
    e->m_dwHeight = e->m_bitmap.height();
    e->m_dwBPP = e->m_bitmap.depth();
  }
  return S_OK;
}

HRESULT CD3DOverlay::CreateEmptyTexture(const std::string& name, const DWORD* pixels, DWORD width, DWORD height,
                                        DWORD stage, DWORD flags) {
  if (name.empty() || !pixels || width == 0 || height == 0) return E_INVALIDARG;
  if (Find(name)) return E_FAIL;
  CTextureEntry* e = new CTextureEntry(&m_pHead, name, stage, flags);
  e->SetRawPixels(pixels, width, height);
  e->m_dwBPP = (flags & TEXF_WANT_32BIT) ? 32 : 16;
  e->m_bHasAlpha = (flags & TEXF_RAW_OPACITY) ? TRUE : FALSE;
  return S_OK;
}

HRESULT CD3DOverlay::RestoreTexture(const std::string& name, CSoftDevice* device) {
  CTextureEntry* e = Find(name);
  if (!e) return DDERR_NOTFOUND;
  // Restore may replace the surface, and tints are found only by its address, so they go while
  // that address is still known.
  ForgetTints(e->m_pSurface.get());
  return e->Restore(device);
}

void CD3DOverlay::InvalidateAllTextures() {
  for (CTextureEntry* e = m_pHead; e; e = e->m_pNext) e->Invalidate();
  m_tints.clear();
}

HRESULT CD3DOverlay::DestroyTexture(const std::string& name) {
  CTextureEntry* e = Find(name);
  if (!e) return DDERR_NOTFOUND;
  ForgetTints(e->m_pSurface.get());
  delete e;
  return S_OK;
}

// Deleting the head entry must move m_pHead to the next one; the loop relies on the entry's
// destructor for that and ends when the list is empty.
void CD3DOverlay::DestroyAllTextures() {
  while (m_pHead) delete m_pHead;
  m_tints.clear();
}

// Null means either an unknown name or an entry whose surface is not there at the moment. The
// image belongs to the entry, so the pointer must not be kept past a restore, invalidation or
// destruction.
const QImage* CD3DOverlay::GetTextureSurface(const std::string& name) {
  CTextureEntry* e = Find(name);
  return e ? e->m_pSurface.get() : nullptr;
}

HRESULT CD3DOverlay::GetTextureSize(const std::string& name, SIZE* size) {
  CTextureEntry* e = name.empty() ? nullptr : Find(name);
  if (!e || !size) return E_FAIL;
  size->cx = e->m_dwWidth;
  size->cy = e->m_dwHeight;
  return S_OK;
}

HRESULT CD3DOverlay::DrawLine(CSoftDevice* device, POINT a, POINT b, COLORREF colour) {
  const POINT points[2] = {a, b};
  return DrawLineList(device, points, 1, colour);
}

HRESULT CD3DOverlay::DrawLineList(CSoftDevice* device, const POINT* points, int count, COLORREF colour) {
  QPainter* p = ScenePainter(device);
  if (!p || !points || count < 1) return E_FAIL;
  // Width 0 is Qt's cosmetic pen: one pixel wide whatever the painter's transform.
  p->setPen(QPen(Opaque(colour), 0));
  for (int i = 0; i < count; ++i)
    p->drawLine(points[2 * i].x, points[2 * i].y, points[2 * i + 1].x, points[2 * i + 1].y);
  return S_OK;
}

HRESULT CD3DOverlay::DrawRect(CSoftDevice* device, const RECT& r, COLORREF colour) {
  QPainter* p = ScenePainter(device);
  if (!p) return E_FAIL;
  // Four one-pixel fills, not a polyline: the raster engine strokes a
  // cosmetic outline a pixel at a time, which around a full-window pane
  // cost more than the picture under it.
  const QColor c = Opaque(colour);
  // Corners given either way round (a band dragged up and left).
  const QRect outline = QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)).normalized();
  p->fillRect(QRect(outline.left(), outline.top(), outline.width(), 1), c);
  p->fillRect(QRect(outline.left(), outline.bottom(), outline.width(), 1), c);
  p->fillRect(QRect(outline.left(), outline.top(), 1, outline.height()), c);
  p->fillRect(QRect(outline.right(), outline.top(), 1, outline.height()), c);
  return S_OK;
}

HRESULT CD3DOverlay::FillRect(CSoftDevice* device, const RECT& r, COLORREF colour, int opacity) {
  QPainter* p = ScenePainter(device);
  if (!p) return E_FAIL;
  QColor c = Opaque(colour);
  c.setAlpha(opacity & 0xFF);
  // QRect built from two points includes both, while a RECT excludes right and bottom. Left 10 and
  // right 20 therefore fill columns 10 to 19.
  p->fillRect(QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)), c);
  return S_OK;
}

HRESULT CD3DOverlay::DrawTexture(CSoftDevice* device, const RECT& r, const std::string& name) {
  QPainter* p = ScenePainter(device);
  if (!p) return E_FAIL;
  CTextureEntry* e = Find(name);
  if (!e) return DDERR_NOTFOUND;
  if (!e->m_pSurface) {
    const HRESULT hr = e->Restore(device);
    if (hr != S_OK) return hr;
  }
  // Smoothing is wanted only for this scaled picture; without save and restore it would stay on
  // for the rest of the scene.
  p->save();
  p->setRenderHint(QPainter::SmoothPixmapTransform, true);
  p->drawImage(QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)), *e->m_pSurface);
  p->restore();
  return S_OK;
}

HRESULT CD3DOverlay::CreateTextTexture(CSoftDevice* device, const std::string& name, const std::string& text,
                                       int pointSize, int, BOOL bold) {
  if (name.empty()) return E_INVALIDARG;
  if (CTextureEntry* e = Find(name)) {
    if (e->m_strText == text.substr(0, 79)) return e->m_pSurface ? S_OK : e->Restore(device);
    // CreateEmptyTexture refuses a name in use, so the entry with the old text must go before the
    // new one is made.
    DestroyTexture(name);
  }
  std::string utf8;
  const QString s =
      CodePageToUtf8(AnsiCodePage(), text, utf8) ? QString::fromStdString(utf8) : QString::fromLatin1(text.c_str());
  QFont font(QStringLiteral("Tahoma"));
  // Points become pixels at 96 per inch, and the 36 rounds to nearest: 10 points give (960 + 36) /
  // 72 = 13.
  font.setPixelSize(std::max(1, (pointSize * 96 + 36) / 72));
  font.setBold(bold != FALSE);
  const QFontMetrics fm(font);
  // Empty text still gets a one-pixel width, since CreateEmptyTexture rejects a zero size.
  const int w = std::max(1, fm.horizontalAdvance(s)), h = std::max(1, fm.height());
  QImage dib(w, h, QImage::Format_RGB32);
  dib.fill(0xFF000000);
  QPainter p(&dib);
  p.setFont(font);
  // White is the neutral value for tinting: 255 * c / 255 is c, so DrawTextTexture gets exactly
  // the colour asked for, and the black ground is marked transparent below.
  p.setPen(Qt::white);
  p.drawText(0, fm.ascent(), s);
  p.end();
  std::vector<DWORD> pixels(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(dib.constScanLine(y));
    for (int x = 0; x < w; ++x) pixels[static_cast<size_t>(y) * w + x] = row[x] & 0xFFFFFF;
  }
  HRESULT hr = CreateEmptyTexture(name, pixels.data(), w, h, 0, TEXF_BLACK_TRANSPARENT);
  if (hr != S_OK) return hr;
  CTextureEntry* e = Find(name);
  // The text is stored before Restore runs, so if that fails the next call with the same text only
  // tries Restore again and does not render anew.
  e->m_strText = text.substr(0, 79);
  return e->Restore(device);
}

HRESULT CD3DOverlay::DrawTextTexture(CSoftDevice* device, const RECT& r, const std::string& name, COLORREF colour) {
  QPainter* p = ScenePainter(device);
  if (!p) return E_FAIL;
  CTextureEntry* e = name.empty() ? nullptr : Find(name);
  if (!e) return E_FAIL;
  if (!e->m_pSurface) {
    const HRESULT hr = e->Restore(device);
    if (hr != S_OK) return hr;
  }
  // The tint is keyed on the surface, so the surface must exist by now. DeviceColor comes first
  // because Tinted reads red from bits 16 to 23, not from the low byte.
  const QImage& tinted = Tinted(*e->m_pSurface, DeviceColor(colour));
  p->save();
  p->setRenderHint(QPainter::SmoothPixmapTransform, true);
  p->drawImage(QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)), tinted);
  p->restore();
  return S_OK;
}

void CD3DOverlay::SetTextFont(const std::string& face, int pointSize, BOOL bold, BOOL italic) {
  const std::string key = CGlyphTexture::KeyOf(face, pointSize, bold != FALSE, italic != FALSE);
  auto it = m_glyphSets.find(key);
  if (it != m_glyphSets.end()) {
    m_pGlyphs = it->second.get();
    return;
  }
  // When a ninth font is asked for, all sets but the current one are dropped, leaving two once the
  // new one is added. Texture entries are destroyed first, while the map still holds their names;
  // otherwise they would stay in the list with no set behind them.
  if (m_glyphSets.size() >= kMaxGlyphSets) {
    for (auto& set : m_glyphSets)
      if (set.second.get() != m_pGlyphs) DestroyTexture(set.first);
    for (auto i = m_glyphSets.begin(); i != m_glyphSets.end();)
      i = i->second.get() == m_pGlyphs ? std::next(i) : m_glyphSets.erase(i);
  }
  auto set = std::make_unique<CGlyphTexture>();
  set->SetFont(face, pointSize, bold != FALSE, italic != FALSE);
  m_pGlyphs = set.get();
  m_glyphSets.emplace(key, std::move(set));
}

// The name must be free, because CreateEmptyTexture fails on one that exists. The build counter
// goes up once the entry exists, even if restoring it then fails.
HRESULT CD3DOverlay::RebuildGlyphEntry(CSoftDevice* device, const std::string& key) {
  const std::vector<DWORD> bits = m_pGlyphs->Pixels();
  HRESULT hr =
      CreateEmptyTexture(key, bits.data(), CGlyphTexture::kSize, CGlyphTexture::kSize, 0, TEXF_BLACK_TRANSPARENT);
  if (hr != S_OK) return hr;
  ++m_glyphBuilds;
  return RestoreTexture(key, device);
}

HRESULT CD3DOverlay::UpkeepGlyphs(CSoftDevice* device, const std::u16string& text) {
  const std::string key = m_pGlyphs->Key();
  if (!Find(key)) {
    // A new glyph texture starts with characters 32 to 127, so ordinary text does not cause a
    // rebuild for each new letter. The loop stops at the first one that cannot be added.
    for (char16_t c = 32; c <= 127; ++c)
      if (!m_pGlyphs->AddGlyph(c)) break;
    const HRESULT hr = RebuildGlyphEntry(device, key);
    if (hr != S_OK) return hr;
  }
  bool added = false;
  for (char16_t c : text) {
    TexRect r;
    // A character repeated in the text is added once, as Find succeeds the second time. One that
    // cannot be added leaves the flag alone, so a full texture is not rebuilt on every draw.
    if (!m_pGlyphs->Find(c, r) && m_pGlyphs->AddGlyph(c)) added = true;
  }
  if (added) {
    // All new characters share one rebuild. Destroying the entry frees its name and also drops the
    // tints made without the new glyphs.
    DestroyTexture(key);
    const HRESULT hr = RebuildGlyphEntry(device, key);
    if (hr != S_OK) return hr;
  }
  CTextureEntry* e = Find(key);
  if (!e) return E_FAIL;
  if (e->m_pSurface) return S_OK;
  return e->Restore(device);
}

HRESULT CD3DOverlay::MeasureText(CSoftDevice* device, const std::u16string& text, SIZE* size) {
  if (!size) return E_INVALIDARG;
  const HRESULT hr = UpkeepGlyphs(device, text);
  if (hr != S_OK) return hr;
  float w = 0, h = 0;
  for (char16_t c : text) {
    TexRect r;
    if (!m_pGlyphs->Find(c, r)) continue;
    // Glyph rectangles are fractions of the texture, so kSize turns them into pixels. Widths add
    // up while the height is that of the tallest glyph; empty text measures 0 by 0.
    w += (r.right - r.left) * CGlyphTexture::kSize;
    h = std::max(h, (r.bottom - r.top) * CGlyphTexture::kSize);
  }
  size->cx = std::lround(w);
  size->cy = std::lround(h);
  return S_OK;
}

// Appends to quads without clearing it, which lets DrawTextOutlined collect several passes in one
// list. The glyph texture must already hold the text, so UpkeepGlyphs runs first.
void CD3DOverlay::LayoutText(int x, int y, const std::u16string& text, DWORD colour, int maxWidth,
                             std::vector<Quad>& quads) {
  int drawn = 0;
  for (char16_t c : text) {
    TexRect r;
    if (!m_pGlyphs->Find(c, r)) continue;  // a full texture: no space, nothing drawn
    const int sx = std::lround(r.left * CGlyphTexture::kSize), sy = std::lround(r.top * CGlyphTexture::kSize);
    // Both edges are rounded before subtracting, and source and target share the resulting size,
    // so glyphs are copied pixel for pixel without scaling.
    const int w = std::lround(r.right * CGlyphTexture::kSize) - sx;
    const int h = std::lround(r.bottom * CGlyphTexture::kSize) - sy;
    // With maxWidth 30 and glyphs 12 wide, two are placed and the third, which would reach 36,
    // ends the line. Narrower characters after it are not tried.
    if (maxWidth > 0 && drawn + w > maxWidth) break;
    quads.push_back({QRect(x + drawn, y, w, h), QRect(sx, sy, w, h), colour});
    drawn += w;
  }
}

void CD3DOverlay::ForgetTints(const QImage* surface) {
  if (surface == nullptr) return;
  // Keys sort by surface and then colour, so starting at colour 0 visits every tint of this
  // surface in one run. A tint left behind could be taken for that of a new image at the same
  // address.
  for (auto it = m_tints.lower_bound({surface, 0}); it != m_tints.end() && it->first.first == surface;)
    it = m_tints.erase(it);
}

const QImage& CD3DOverlay::Tinted(const QImage& surface, DWORD colour) {
  colour &= 0xFFFFFF;  // the texture keeps its own opacity
  const auto key = std::make_pair(&surface, colour);
  auto it = m_tints.find(key);
  if (it != m_tints.end()) return it->second;
  // Clearing before the insert keeps the cache at 16 or fewer, but it also ends references
  // returned earlier. Use each result before calling this again.
  if (m_tints.size() >= kMaxTints) m_tints.clear();
  ++m_tintsMade;
  QImage t(surface.size(), QImage::Format_ARGB32_Premultiplied);
  const int cr = (colour >> 16) & 0xFF, cg = (colour >> 8) & 0xFF, cb = colour & 0xFF;
  for (int y = 0; y < t.height(); ++y) {
    const QRgb* in = reinterpret_cast<const QRgb*>(surface.constScanLine(y));
    QRgb* out = reinterpret_cast<QRgb*>(t.scanLine(y));
    for (int x = 0; x < t.width(); ++x) {
      // The output format is premultiplied, so the product is scaled by opacity last: a white
      // texel with alpha 128 tinted pure red becomes red 128, alpha 128.
      const int a = qAlpha(in[x]);
      // Texture colour times text colour, the texture's opacity.
      out[x] = qPremultiply(qRgba(qRed(in[x]) * cr / 255, qGreen(in[x]) * cg / 255, qBlue(in[x]) * cb / 255, a));
    }
  }
  return m_tints.emplace(key, std::move(t)).first->second;
}

HRESULT CD3DOverlay::DrawQuads(CSoftDevice* device, const std::vector<Quad>& quads) {
  QPainter* p = ScenePainter(device);
  CTextureEntry* e = Find(m_pGlyphs->Key());
  if (!p || !e || !e->m_pSurface) return E_FAIL;
  // Only the first quad of a colour makes a tinted copy; the others find it in the cache. Later
  // quads cover earlier ones.
  for (const Quad& q : quads) p->drawImage(q.target, Tinted(*e->m_pSurface, q.colour), q.source);
  return S_OK;
}

HRESULT CD3DOverlay::DrawText(CSoftDevice* device, POINT pt, const std::u16string& text, COLORREF colour,
                              int maxWidth) {
  if (!ScenePainter(device)) return E_FAIL;
  const HRESULT hr = UpkeepGlyphs(device, text);
  if (hr != S_OK) return hr;
  std::vector<Quad> quads;
  quads.reserve(text.size());
  LayoutText(pt.x, pt.y, text, DeviceColor(colour), maxWidth, quads);
  return DrawQuads(device, quads);
}

HRESULT CD3DOverlay::DrawTextOutlined(CSoftDevice* device, POINT pt, const std::u16string& text, COLORREF colour,
                                      COLORREF outline, int maxWidth, int offset) {
  if (!ScenePainter(device)) return E_FAIL;
  const HRESULT hr = UpkeepGlyphs(device, text);
  if (hr != S_OK) return hr;
  std::vector<Quad> quads;
  quads.reserve(text.size() * 5);
  const DWORD o = DeviceColor(outline);
  // The four shifted copies come first so that the text itself, laid out last, lies on top of its
  // outline.
  LayoutText(pt.x, pt.y - offset, text, o, maxWidth, quads);
  LayoutText(pt.x, pt.y + offset, text, o, maxWidth, quads);
  LayoutText(pt.x - offset, pt.y, text, o, maxWidth, quads);
  LayoutText(pt.x + offset, pt.y, text, o, maxWidth, quads);
  LayoutText(pt.x, pt.y, text, DeviceColor(colour), maxWidth, quads);
  return DrawQuads(device, quads);
}

HRESULT CD3DOverlay::DrawTextLines(CSoftDevice* device, const char16_t* text, int count, const RECT& rect, POINT* pt,
                                   COLORREF colour, COLORREF background, COLORREF outline, int backgroundOpacity,
                                   BOOL outlined) {
  if (!text || !pt || count < 2 || pt->y >= rect.bottom) return S_OK;
  // Callers count a line's terminator: the text ends at it, never drawn
  // as a glyph of its own.
  std::u16string s(text, static_cast<size_t>(count));
  // Three characters "A", "B" and a terminator become a string of length 2; without a terminator
  // find returns npos and the whole length stays.
  s.resize(std::min(s.size(), s.find(u'\0')));
  if (s.empty()) return S_OK;
  SIZE size = {0, 0};
  HRESULT hr = MeasureText(device, s, &size);
  if (hr != S_OK) return hr;
  if (pt->y + size.cy >= rect.bottom) return S_OK;
  const LONG width = std::min<LONG>(size.cx, rect.right - rect.left);
  hr = FillRect(device, RECT{pt->x, pt->y, pt->x + width, pt->y + size.cy}, background, backgroundOpacity);
  if (hr != S_OK) return hr;
  hr = outlined ? DrawTextOutlined(device, *pt, s, colour, outline, width, 1) : DrawText(device, *pt, s, colour, width);
  // The position moves on even if drawing the text failed, but not if measuring or filling the box
  // did.
  pt->y += size.cy;
  return hr;
}

}  // namespace clientkit
