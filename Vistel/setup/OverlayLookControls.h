// COverlayLookControls: the font and background controls the OSD and POS
// overlay pages share: face (1085), size (1088, "Auto" on the OSD page),
// bold (1089), edge (1090), font colour (1092) in the group "Foreground"
// (1084); background colour (1094) and transparency (slider 1096, value
// 1097) in the group "Background" (1106). Colours are chosen through the
// desktop services' colour dialog; every change calls the page's change
// handler.
//
// GUI thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "clientkit/res/QvOsdFormat.h"

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QSlider;
class QWidget;

namespace clientkit {
class CQvColorButton;
class CQvFontComboBox;
}  // namespace clientkit

namespace vistel {

class COverlayLookControls {
 public:
  // The listed sizes, then (withAuto) "Auto" with item data 0.
  static const std::vector<int>& Sizes();
  // The size entry for a stored size: 8 below 8, 32 from 32 up, else the
  // largest listed size not above it.
  static int SizeEntry(int size);

  // The look of the live engine's default OSD record (face, size and its
  // automatic flag, bold, edge, colours, transparency); null for a record
  // that does not exist, the look then untouched.
  template <typename Look>
  static const clientkit::OsdDefaultFormat* DefaultLook(int record, Look& l) {
    const clientkit::OsdDefaultFormat* d = clientkit::CQvOsdFormat::GetDefaultOsdFormat(record);
    if (d == nullptr) return nullptr;
    l.fontName = d->szFaceName;
    l.fontSize = d->nPointSize;
    l.autoFontSize = d->bAutoSize;
    l.bold = d->bBold;
    l.edge = d->bEdge;
    l.fontColor = static_cast<unsigned>(d->crFontColor);
    l.backColor = static_cast<unsigned>(d->crBkColor);
    l.backOpacity = d->nBkOpacity;
    return d;
  }

  COverlayLookControls(QWidget* page, QBoxLayout* layout, bool withAuto, std::function<void()> changed);

  // Fills the font box with the installed families (the page's creation).
  void InitFonts();

  template <typename Look>
  void Show(const Look& l) {
    Show(l.fontName, l.fontSize, l.autoFontSize, l.bold, l.edge, l.fontColor, l.backColor, l.backOpacity);
  }
  template <typename Look>
  void Read(Look& l) const {
    Read(l.fontName, l.fontSize, l.autoFontSize, l.bold, l.edge, l.fontColor, l.backColor, l.backOpacity);
  }
  // The groups, their labels and controls follow the overlay's switch.
  void SetEnabled(bool on);

  clientkit::CQvFontComboBox* m_pFont;
  QComboBox* m_pSize;
  QCheckBox* m_pBold;
  QCheckBox* m_pEdge;
  clientkit::CQvColorButton* m_pFontColor;
  clientkit::CQvColorButton* m_pBackColor;
  QSlider* m_pSlider;
  QLabel* m_pValue;

 private:
  void Show(const std::string& face, int size, int autoSize, int bold, int edge, unsigned fontColor, unsigned backColor,
            int transparency);
  // An "Auto" entry sets autoSize and keeps size.
  void Read(std::string& face, int& size, int& autoSize, int& bold, int& edge, unsigned& fontColor, unsigned& backColor,
            int& transparency) const;
  void PickColour(clientkit::CQvColorButton* button);

  std::function<void()> m_changed;
  std::vector<QWidget*> m_switched;  // what SetEnabled turns on and off
};

}  // namespace vistel
