// The OK and Cancel buttons of the viewer's small dialogs, right-aligned
// in a row of their own.
#pragma once

class QHBoxLayout;
class QPushButton;
class QWidget;

namespace vistel {

QHBoxLayout* OkCancelRow(QWidget* parent, QPushButton** ok, QPushButton** cancel);

}  // namespace vistel
