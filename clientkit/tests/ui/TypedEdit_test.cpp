// A date or time field as the user types into it: a click anywhere in it,
// then digits, sets it from its start; a separator after a filled section
// does not skip the next one; Return goes on to the next field.
#include "clientkit/ui/TypedEdit.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "clientkit/tests/ui/UiTestSupport.h"

namespace {

struct Fields : uitest::QtAppFirst {
  Fields() {
    auto* layout = new QVBoxLayout(&dialog);
    time->setDisplayFormat("HH:mm:ss");
    next->setDisplayFormat("HH:mm:ss");
    layout->addWidget(time);
    layout->addWidget(next);
  }
  QDialog dialog;
  clientkit::CTypedEdit<QTimeEdit>* time = new clientkit::CTypedEdit<QTimeEdit>(&dialog);
  clientkit::CTypedEdit<QTimeEdit>* next = new clientkit::CTypedEdit<QTimeEdit>(&dialog);
};

TEST(TypedEdit, AClickAnywhereThenDigitsSetsTheTimeFromItsStart) {
  const struct {
    const char* what;
    double at;  // of the text's width
    const char* typed;
    QTime want;
  } cases[] = {
      {"on the hours", 0.1, "134000", QTime(13, 40, 0)},
      {"on the minutes", 0.5, "134000", QTime(13, 40, 0)},
      {"on the seconds", 0.85, "134000", QTime(13, 40, 0)},
      {"with separators", 0.5, "07:05:09", QTime(7, 5, 9)},
  };
  for (const auto& c : cases) {
    Fields f;
    f.time->setTime(QTime(21, 11, 30));
    ASSERT_TRUE(uitest::ShowActive(f.dialog));
    QLineEdit* text = f.time->findChild<QLineEdit*>();
    ASSERT_NE(text, nullptr);
    const int width = text->fontMetrics().horizontalAdvance(text->text());
    QTest::mouseClick(text, Qt::LeftButton, Qt::NoModifier,
                      QPoint(text->textMargins().left() + 2 + static_cast<int>(width * c.at), text->height() / 2));
    QTest::keyClicks(f.time, c.typed);
    EXPECT_EQ(f.time->time(), c.want) << c.what << ": " << f.time->text().toStdString();
    QTest::keyClick(f.time, Qt::Key_Return);
    EXPECT_TRUE(f.next->hasFocus()) << c.what;
  }
}

}  // namespace
