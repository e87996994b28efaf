#include "clientkit/script/ScriptHostDialog.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QSpinBox>
#include <QTimer>
#include <cmath>
#include <cstdlib>
#include <functional>

#include "clientkit/script/ScriptHostOutput.h"

namespace clientkit::scripthost {

bool Answered(const QWidget* dialog) { return dialog != nullptr && dialog->property("hostAnswered").toBool(); }

QWidget* ActiveDialog() {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(w); box != nullptr && box->isVisible() && !box->isModal()) return box;
  return nullptr;
}

namespace {

QWidget* DialogControl(QWidget* dialog, const std::string& name) {
  const QString n = QString::fromStdString(name);
  if (dialog->objectName() == n) return dialog;
  return dialog->findChild<QWidget*>(n);
}

std::string ValueText(const JsonValue& v) {
  if (v.type == JsonValue::kString) return v.text;
  if (v.type == JsonValue::kBool) return v.b ? "1" : "0";
  if (v.type == JsonValue::kNumber) return std::to_string(static_cast<long long>(v.number));
  return std::string();
}

// What the user sees of a control: its class, text, place in the dialog
// and size; a date or time also in ISO form, a list's entries.
std::string ControlJson(QWidget* dialog, QWidget* w) {
  std::string text, value;
  bool hasValue = false;
  const char* iso = nullptr;
  if (auto* e = qobject_cast<QLineEdit*>(w)) {
    text = e->text().toStdString();
  } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
    text = b->text().toStdString();
    if (b->isCheckable()) {
      value = b->isChecked() ? "1" : "0";
      hasValue = true;
    }
  } else if (auto* c = qobject_cast<QComboBox*>(w)) {
    text = c->currentText().toStdString();
  } else if (auto* d = qobject_cast<QDateTimeEdit*>(w)) {
    text = d->text().toStdString();
    const auto sections = d->displayedSections();
    const bool date = sections & QDateTimeEdit::DateSections_Mask, time = sections & QDateTimeEdit::TimeSections_Mask;
    iso = date && time ? "yyyy-MM-ddTHH:mm:ss" : date ? "yyyy-MM-dd" : "HH:mm:ss";
    value = d->dateTime().toString(QString::fromLatin1(iso)).toStdString();
    hasValue = true;
  } else if (auto* a = qobject_cast<QAbstractSpinBox*>(w)) {
    text = a->text().toStdString();
  } else if (auto* l = qobject_cast<QLabel*>(w)) {
    text = l->text().toStdString();
  } else if (auto* k = qobject_cast<QCalendarWidget*>(w)) {
    value = k->selectedDate().toString(Qt::ISODate).toStdString();
    hasValue = true;
  }
  const QPoint at = w == dialog ? QPoint() : w->mapTo(dialog, QPoint());
  std::string json = "{\"class\":" + JsonString(w->metaObject()->className()) + ",\"text\":" + JsonString(text);
  if (hasValue) json += ",\"value\":" + JsonString(value);
  json += ",\"x\":" + std::to_string(at.x()) + ",\"y\":" + std::to_string(at.y()) +
          ",\"width\":" + std::to_string(w->width()) + ",\"height\":" + std::to_string(w->height()) +
          ",\"enabled\":" + (w->isEnabled() ? "true" : "false") + ",\"visible\":" + (w->isVisible() ? "true" : "false");
  QAbstractItemModel* model = nullptr;
  if (auto* v = qobject_cast<QAbstractItemView*>(w)) model = v->model();
  if (auto* c = qobject_cast<QComboBox*>(w)) model = c->model();
  if (model != nullptr) {
    // Every entry, depth first, as the list shows it (first column).
    std::string items;
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
      for (int r = 0; r < model->rowCount(parent); ++r) {
        const QModelIndex i = model->index(r, 0, parent);
        items += (items.empty() ? "" : ",") + JsonString(i.data().toString().toStdString());
        walk(i);
      }
    };
    walk(QModelIndex());
    json += ",\"items\":[" + items + "]";
  }
  return json + "}";
}

// "value" as [x, y] in whole numbers.
bool PointValue(const JsonValue* value, QPoint& at) {
  if (value == nullptr || value->type != JsonValue::kArray || value->items.size() != 2) return false;
  int xy[2];
  for (int i = 0; i < 2; ++i) {
    const JsonValue& v = value->items[static_cast<size_t>(i)];
    if (v.type != JsonValue::kNumber || std::floor(v.number) != v.number || std::fabs(v.number) > 100000) return false;
    xy[i] = static_cast<int>(v.number);
  }
  at = QPoint(xy[0], xy[1]);
  return true;
}

// A pointer action of the left button on a control, delivered as the
// window system's own would be.
void Pointer(QWidget* w, const std::string& action, const QPoint& at) {
  const Qt::MouseButtons held(w->property("hostButtons").toInt());
  QEvent::Type type = QEvent::MouseMove;
  Qt::MouseButton button = Qt::NoButton;
  Qt::MouseButtons buttons = held;
  if (action == "press") {
    type = QEvent::MouseButtonPress;
    button = Qt::LeftButton;
    buttons = held | Qt::LeftButton;
  } else if (action == "release") {
    type = QEvent::MouseButtonRelease;
    button = Qt::LeftButton;
    buttons = held & ~Qt::MouseButtons(Qt::LeftButton);
  }
  w->setProperty("hostButtons", static_cast<int>(buttons));
  QMouseEvent event(type, at, w->mapTo(w->window(), at), w->mapToGlobal(at), button, buttons, Qt::NoModifier);
  event.setTimestamp(static_cast<ulong>(QDateTime::currentMSecsSinceEpoch()));
  QApplication::sendEvent(w, &event);
}

// The text a user types into a date or time field: as the field shows it,
// or in ISO form.
bool SetDateTime(QDateTimeEdit* e, const QString& text) {
  const auto sections = e->displayedSections();
  QDateTime parsed = QDateTime::fromString(text, e->displayFormat());
  if (!parsed.isValid()) parsed = QDateTime::fromString(text, Qt::ISODate);
  if (!parsed.isValid()) {
    const QDate d = QDate::fromString(text, Qt::ISODate);
    if (d.isValid()) parsed = QDateTime(d, e->time());
  }
  if (!parsed.isValid()) {
    const QTime t = QTime::fromString(text, Qt::ISODate);
    if (t.isValid()) parsed = QDateTime(e->date(), t);
  }
  if (!parsed.isValid()) return false;
  if (sections & QDateTimeEdit::DateSections_Mask) e->setDate(parsed.date());
  if (sections & QDateTimeEdit::TimeSections_Mask) e->setTime(parsed.time());
  return true;
}

}  // namespace

// The channel is read while a dialog is modal.
void HandleDialog(const std::string& id, const JsonValue& request) {
  const std::string action = request.Field("dialog")->text;
  QWidget* dialog = ActiveDialog();
  if (dialog == nullptr) {
    Reply(id, false, "no dialog open");
    return;
  }
  const JsonValue* control = request.Field("control");
  const JsonValue* value = request.Field("value");
  if (action == "show" && control == nullptr) {
    Reply(id, true,
          JsonString(std::string(dialog->metaObject()->className()) + "|" + dialog->windowTitle().toStdString()));
    return;
  }
  if (action == "accept" || action == "reject") {
    auto* d = qobject_cast<QDialog*>(dialog);
    if (d == nullptr) {
      Reply(id, false, "not a dialog");
      return;
    }
    if (auto* files = qobject_cast<QFileDialog*>(d); files != nullptr && action == "accept" && value != nullptr) {
      const QString path = QString::fromStdString(ValueText(*value));
      files->selectFile(path);
      // Once the dialog is active its name field has the focus, and
      // selectFile leaves a focused field as the user left it: typed in,
      // as the user would.
      auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      if (name != nullptr && name->hasFocus()) name->setText(path);
      // A dialog that took no file would ignore the accept and stay open.
      if (files->selectedFiles().isEmpty()) {
        Reply(id, false, "the file dialog took no file");
        return;
      }
    }
    Reply(id, true, "null");
    d->setProperty("hostAnswered", true);
    // After the reply: the dialog's end may run long work before the
    // next line is read.
    QTimer::singleShot(0, d, [d, accept = action == "accept"] {
      d->setProperty("hostAnswered", false);
      if (accept) d->accept();
      else d->reject();
    });
    return;
  }
  if (control == nullptr || control->type != JsonValue::kString) {
    Reply(id, false, "\"control\" names a control");
    return;
  }
  QWidget* w = DialogControl(dialog, control->text);
  if (w == nullptr) {
    Reply(id, false, "no control \"" + control->text + "\"");
    return;
  }
  if (action == "show") {
    Reply(id, true, ControlJson(dialog, w));
    return;
  }
  if (action == "press" || action == "move" || action == "release") {
    QPoint at;
    if (!PointValue(value, at)) {
      Reply(id, false, "\"value\" is a point [x, y]");
      return;
    }
    Reply(id, true, "null");
    // As a click: what the pointer does may open or close a window.
    dialog->setProperty("hostAnswered", true);
    QTimer::singleShot(0, w, [w, action, at, dialog = QPointer<QWidget>(dialog)] {
      Pointer(w, action, at);
      if (dialog) dialog->setProperty("hostAnswered", false);
    });
    return;
  }
  if (action == "click") {
    auto* b = qobject_cast<QAbstractButton*>(w);
    if (b == nullptr || !b->isEnabled()) {
      Reply(id, false, "not an enabled button");
      return;
    }
    Reply(id, true, "null");
    // A click may close the dialog: the next line waits for it.
    dialog->setProperty("hostAnswered", true);
    QTimer::singleShot(0, b, [b, dialog = QPointer<QWidget>(dialog)] {
      b->click();
      if (dialog) dialog->setProperty("hostAnswered", false);
    });
    return;
  }
  if (action == "set" && value != nullptr) {
    const std::string text = ValueText(*value);
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
      e->setText(QString::fromStdString(text));
    } else if (auto* b = qobject_cast<QAbstractButton*>(w); b != nullptr && b->isCheckable()) {
      b->setChecked(text != "0" && !text.empty());
    } else if (auto* c = qobject_cast<QComboBox*>(w)) {
      const int index =
          value->type == JsonValue::kNumber ? std::atoi(text.c_str()) : c->findText(QString::fromStdString(text));
      if (index < 0 || index >= c->count()) {
        Reply(id, false, "no such entry");
        return;
      }
      c->setCurrentIndex(index);
      // As the user's choice: the dialog hears it.
      emit c->activated(index);
    } else if (auto* s = qobject_cast<QSpinBox*>(w)) {
      s->setValue(std::atoi(text.c_str()));
    } else if (auto* d = qobject_cast<QDateTimeEdit*>(w)) {
      if (!SetDateTime(d, QString::fromStdString(text))) {
        Reply(id, false, "not a date or time");
        return;
      }
      Reply(id, true, "null");
      // As the user's typing: the dialog hears its end, after the reply
      // (what it checks may show a message).
      dialog->setProperty("hostAnswered", true);
      QTimer::singleShot(0, d, [d, dialog = QPointer<QWidget>(dialog)] {
        emit d->editingFinished();
        if (dialog) dialog->setProperty("hostAnswered", false);
      });
      return;
    } else {
      Reply(id, false, "cannot set a " + std::string(w->metaObject()->className()));
      return;
    }
    Reply(id, true, "null");
    return;
  }
  Reply(id, false, "unknown dialog request");
}

}  // namespace clientkit::scripthost
