// What every dialog of the playback control shares: mirroring for a
// right-to-left language, and controls found by their numeric id (the
// widget's object name is the id in decimal).
//
// GUI thread only.
#pragma once

#include <QBoxLayout>
#include <QDialog>
#include <QString>
#include <QWidget>

namespace replon {

// The creation step of every dialog: right to left exactly when the
// translator's language is, whatever the application's default.
void OnCreateRtlLayout(QWidget* window);

// OK (id 1) and Cancel (id 2) in a row at the end of layout, wired to the
// dialog's accept and reject.
void AddOkCancel(QDialog* dialog, QBoxLayout* layout);

inline QString CtrlName(int id) { return QString::number(id); }
template <typename T>
T* Ctrl(T* control, int id) {
  control->setObjectName(CtrlName(id));
  return control;
}
template <typename T = QWidget>
T* DlgItem(const QWidget* dialog, int id) {
  return dialog->findChild<T*>(CtrlName(id));
}

}  // namespace replon
