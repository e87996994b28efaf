#include "clientkit/ui/SliderClick.h"

#include <QProxyStyle>
#include <QSlider>

namespace clientkit {

namespace {

class CPointClickStyle : public QProxyStyle {
 public:
  explicit CPointClickStyle(QStyle* base) : QProxyStyle(base) {}
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* data) const override {
    if (hint == SH_Slider_AbsoluteSetButtons) return Qt::LeftButton;
    return QProxyStyle::styleHint(hint, option, widget, data);
  }
};

}  // namespace

void GoToPointOnClick(QSlider* slider) {
  if (slider == nullptr) return;
  // Without a base the proxy draws with the application's style as it is.
  auto* style = new CPointClickStyle(nullptr);
  style->setParent(slider);
  slider->setStyle(style);
}

}  // namespace clientkit
