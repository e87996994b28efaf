/*
 * Builds the two groups of look controls on a page the caller supplies and carries a look between
 * them and a values struct. Show puts values into the controls, Read takes them back, and changes
 * go out through the one handler passed at construction. The widgets belong to the page through
 * Qt's parent links; this object only points at them, and the connections capture it, so it has to
 * live as long as they can emit. InitFonts must run before the first Show, which looks the face up
 * in the font box.
 */
#include "Vistel/setup/OverlayLookControls.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSlider>
#include <algorithm>

#include "Vistel/model/ModelText.h"
#include "clientkit/platform/UiServices.h"
#include "clientkit/ui/QvColorButton.h"
#include "clientkit/ui/QvFontComboBox.h"

namespace vistel {

namespace ck = clientkit;

const std::vector<int>& COverlayLookControls::Sizes() {
  static const std::vector<int> sizes = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 32};
  return sizes;
}

// upper_bound finds the first listed size greater than the given one, and the entry before it is
// the answer: 15 stops at 16 (index 6) and gives index 5, which is 14; 40 runs to the end (15) and
// gives index 14, which is 32. Sizes below the first entry are taken out beforehand, as the
// subtraction would give -1 for them.
int COverlayLookControls::SizeEntry(int size) {
  const std::vector<int>& sizes = Sizes();
  if (size < sizes.front()) return 0;
  const auto above = std::upper_bound(sizes.begin(), sizes.end(), size);
  return static_cast<int>(above - sizes.begin()) - 1;
}

COverlayLookControls::COverlayLookControls(QWidget* page, QBoxLayout* layout, bool withAuto,
                                           std::function<void()> changed)
    : m_changed(std::move(changed)) {
  auto named = [](QWidget* w, int id) {
    w->setObjectName(QString::number(id));
    return w;
  };
  auto* fore = new QGroupBox(QStringLiteral("Foreground"), page);
  named(fore, 1084);
  auto* fg = new QGridLayout(fore);
  auto* faceLabel = new QLabel(QStringLiteral("Font:"), fore);
  m_pFont = new ck::CQvFontComboBox(fore);
  named(m_pFont, 1085);
  auto* sizeLabel = new QLabel(QStringLiteral("Size:"), fore);
  m_pSize = new QComboBox(fore);
  named(m_pSize, 1088);
  // The sizes go in first and in list order, so an index from SizeEntry is also the row in this
  // box. Auto has to stay behind them.
  for (int s : Sizes()) m_pSize->addItem(QString::number(s), s);
  if (withAuto) m_pSize->addItem(QString::fromStdString(ModelString(33985, "Auto")), 0);
  m_pBold = new QCheckBox(QStringLiteral("Bold"), fore);
  named(m_pBold, 1089);
  m_pEdge = new QCheckBox(QStringLiteral("Edge"), fore);
  named(m_pEdge, 1090);
  auto* colourLabel = new QLabel(QStringLiteral("Color:"), fore);
  m_pFontColor = new ck::CQvColorButton(fore);
  named(m_pFontColor, 1092);
  fg->addWidget(faceLabel, 0, 0);
  fg->addWidget(m_pFont, 0, 1, 1, 3);
  fg->addWidget(sizeLabel, 1, 0);
  fg->addWidget(m_pSize, 1, 1);
  fg->addWidget(m_pBold, 1, 2);
  fg->addWidget(m_pEdge, 1, 3);
  fg->addWidget(colourLabel, 2, 0);
  fg->addWidget(m_pFontColor, 2, 1);

  auto* back = new QGroupBox(QStringLiteral("Background"), page);
  named(back, 1106);
  auto* bg = new QGridLayout(back);
  auto* backLabel = new QLabel(QStringLiteral("Color:"), back);
  m_pBackColor = new ck::CQvColorButton(back);
  named(m_pBackColor, 1094);
  auto* transLabel = new QLabel(QStringLiteral("Transparency:"), back);
  named(transLabel, 1105);
  m_pSlider = new QSlider(Qt::Horizontal, back);
  named(m_pSlider, 1096);
  m_pSlider->setRange(0, 255);
  m_pSlider->setSingleStep(5);
  m_pSlider->setPageStep(20);
  m_pValue = new QLabel(back);
  named(m_pValue, 1097);
  bg->addWidget(backLabel, 0, 0);
  bg->addWidget(m_pBackColor, 0, 1);
  bg->addWidget(transLabel, 1, 0);
  bg->addWidget(m_pSlider, 1, 1);
  bg->addWidget(m_pValue, 1, 2);
  layout->addWidget(fore);
  layout->addWidget(back);
  m_switched = {fore,         faceLabel, m_pFont,   sizeLabel,    m_pSize,    m_pBold,   m_pEdge, colourLabel,
                m_pFontColor, back,      backLabel, m_pBackColor, transLabel, m_pSlider, m_pValue};

  auto changedNow = [this] {
    if (m_changed) m_changed();
  };
  // setCurrentIndex and setChecked emit neither activated nor clicked, so Show sets these controls
  // without calling the handler. The slider's valueChanged also comes when code moves it, so a
  // Show that changes the transparency does call the handler.
  QObject::connect(m_pFont, QOverload<int>::of(&QComboBox::activated), page, changedNow);
  QObject::connect(m_pSize, QOverload<int>::of(&QComboBox::activated), page, changedNow);
  QObject::connect(m_pBold, &QCheckBox::clicked, page, changedNow);
  QObject::connect(m_pEdge, &QCheckBox::clicked, page, changedNow);
  QObject::connect(m_pFontColor, &QPushButton::clicked, page, [this] { PickColour(m_pFontColor); });
  QObject::connect(m_pBackColor, &QPushButton::clicked, page, [this] { PickColour(m_pBackColor); });
  QObject::connect(m_pSlider, &QSlider::valueChanged, page, [this, changedNow](int v) {
    m_pValue->setText(QString::number(v));
    changedNow();
  });
}

void COverlayLookControls::InitFonts() { m_pFont->Init(); }

void COverlayLookControls::Show(const std::string& face, int size, int autoSize, int bold, int edge, unsigned fontColor,
                                unsigned backColor, int transparency) {
  // A face that is not installed shows no entry and is kept on Apply.
  if (!ck::CQvFontComboBox::SelectExact(m_pFont, face)) m_pFont->setCurrentIndex(-1);
  // Without an Auto entry findData gives -1, and the stored size then picks the row even when
  // autoSize is set.
  const int autoEntry = m_pSize->findData(0);
  m_pSize->setCurrentIndex(autoSize != 0 && autoEntry >= 0 ? autoEntry : SizeEntry(size));
  m_pBold->setChecked(bold != 0);
  m_pEdge->setChecked(edge != 0);
  m_pFontColor->m_color = fontColor;
  m_pBackColor->m_color = backColor;
  m_pFontColor->update();
  m_pBackColor->update();
  m_pSlider->setValue(std::clamp(transparency, 0, 255));
  // setValue emits nothing when the value stays the same, as on a first Show with 0, so the label
  // needs its text from here too.
  m_pValue->setText(QString::number(m_pSlider->value()));
}

// face and size are read as well as written: each keeps the caller's value when the controls offer
// no replacement. Pass the struct that was last shown, since a blank one would lose them.
void COverlayLookControls::Read(std::string& face, int& size, int& autoSize, int& bold, int& edge, unsigned& fontColor,
                                unsigned& backColor, int& transparency) const {
  const std::string selected = ck::CQvFontComboBox::GetSelectedText(m_pFont);
  if (!selected.empty()) face = selected;
  const int chosen = m_pSize->currentData().toInt();
  if (chosen < 1) {
    autoSize = 1;
  } else {
    autoSize = 0;
    size = chosen;
  }
  bold = m_pBold->isChecked() ? 1 : 0;
  edge = m_pEdge->isChecked() ? 1 : 0;
  fontColor = m_pFontColor->m_color;
  backColor = m_pBackColor->m_color;
  transparency = m_pSlider->value();
}

void COverlayLookControls::SetEnabled(bool on) {
  // Qt keeps a widget that was itself disabled off when its parent is enabled again, so the whole
  // list is walked in both directions.
  for (QWidget* w : m_switched) w->setEnabled(on);
}

void COverlayLookControls::PickColour(ck::CQvColorButton* button) {
  // The dialog edits a copy, so the button keeps its colour unless the dialog returns true.
  uint32_t colour = button->m_color;
  if (ck::Ui().ColorDialog(0, colour)) {
    button->m_color = colour;
    button->update();
  }
  if (m_changed) m_changed();
}

}  // namespace vistel
