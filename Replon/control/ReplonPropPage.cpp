/*
 * Builds a fixed-size dialog whose title and single label are translated when it is constructed.
 */
#include "Replon/control/ReplonPropPage.h"

#include <QLabel>
#include <QString>
#include <string>

#include "clientkit/platform/CodePage.h"
#include "clientkit/res/QvTrans.h"

namespace replon {

CReplonPropPage::CReplonPropPage(QWidget* parent) : QDialog(parent) {
  // Translation comes first, on the ANSI text; the result is then turned into the UTF-8 that
  // fromStdString expects.
  auto text = [](std::string s) {
    clientkit::QvTrans().TranslateText(s);
    clientkit::AnsiToUtf8(s);
    return QString::fromStdString(s);
  };
  setWindowTitle(text("General"));
  // The constants work out to 375 x 101 pixels.
  setFixedSize(kWidth, kHeight);
  auto* label =
      new QLabel(text("TODO: Place controls to manipulate properties of Replon Control on this dialog."), this);
  label->setWordWrap(true);
  label->setGeometry(10, 10, kWidth - 20, kHeight - 20);
}

}  // namespace replon
