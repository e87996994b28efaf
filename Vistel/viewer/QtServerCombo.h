// The recorder model's server combo (IServerCombo) over a Qt combo box:
// the item data is the server id.
//
// GUI thread only.
#pragma once

#include <QComboBox>

#include "Vistel/model/ModelUi.h"

namespace vistel {

class CQtServerCombo : public IServerCombo {
 public:
  explicit CQtServerCombo(QComboBox* box) : m_box(box) {}
  void ResetContent() override { m_box->clear(); }
  int AddString(const std::string& text) override {
    m_box->addItem(QString::fromStdString(text));
    return m_box->count() - 1;
  }
  void SetItemData(int index, intptr_t data) override { m_box->setItemData(index, static_cast<qlonglong>(data)); }
  void SetCurSel(int index) override { m_box->setCurrentIndex(index); }

 private:
  QComboBox* m_box;
};

}  // namespace vistel
