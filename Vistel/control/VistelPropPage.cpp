/*
 * Translates the caption before converting it, since QString::fromStdString reads UTF-8, then
 * fixes the page at 375 by 101 pixels.
 */
#include "Vistel/control/VistelPropPage.h"

#include <QString>
#include <string>

#include "clientkit/platform/CodePage.h"
#include "clientkit/res/QvTrans.h"

namespace vistel {

CVistelPropPage::CVistelPropPage(QWidget* parent) : QDialog(parent) {
  std::string caption = "General";
  clientkit::QvTrans().TranslateText(caption);
  clientkit::AnsiToUtf8(caption);
  setWindowTitle(QString::fromStdString(caption));
  setFixedSize(kWidth, kHeight);
}

}  // namespace vistel
