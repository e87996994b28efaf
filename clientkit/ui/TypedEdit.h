// CTypedEdit: a date or time field (a QDateTimeEdit kind) as the user
// types into it. A click begins a typed value: the first section is
// selected, so the digits that follow replace the field from its start
// ("134000" gives 13:40:00) instead of being refused behind the digits
// already there. A section filled by its digits moves on by itself, so the
// separator typed after them ("21:11") does not skip the next section;
// Return ends the field and goes on to the next one rather than closing
// the dialog on a half-typed value.
#pragma once

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

namespace clientkit {

template <class Base>
class CTypedEdit : public Base {
 public:
  explicit CTypedEdit(QWidget* parent = nullptr) : Base(parent) { this->lineEdit()->installEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    // After the line edit has placed its cursor where the click fell.
    if (watched == this->lineEdit() && e->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton && !this->lineEdit()->hasSelectedText()) {
      const bool handled = Base::eventFilter(watched, e);
      m_bMovedOn = false;
      this->setSelectedSection(this->sectionAt(0));
      return handled;
    }
    return Base::eventFilter(watched, e);
  }
  void keyPressEvent(QKeyEvent* e) override {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
      m_bMovedOn = false;
      this->interpretText();
      emit this->editingFinished();
      // The field's own next is its next section: the next field here.
      this->QWidget::focusNextPrevChild(true);
      e->accept();
      return;
    }
    const QString t = e->text();
    const bool digit = t.size() == 1 && t[0].isDigit();
    const bool separator = t.size() == 1 && !t[0].isLetterOrNumber() && this->displayFormat().contains(t);
    if (separator && m_bMovedOn) {
      m_bMovedOn = false;
      e->accept();
      return;
    }
    const typename Base::Section before = this->currentSection();
    Base::keyPressEvent(e);
    m_bMovedOn = digit && this->currentSection() != before;
  }
  void focusInEvent(QFocusEvent* e) override {
    m_bMovedOn = false;
    Base::focusInEvent(e);
  }

 private:
  bool m_bMovedOn = false;
};

}  // namespace clientkit
