// CEMapAddMap: the map dialog ("Map Config") of the e-map window: a map's
// name and picture file, checked before the dialog ends with "OK".
#pragma once

#include <QDialog>
#include <string>

#include "Vistel/emap/EMapIndicator.h"

class QLineEdit;

namespace vistel {

// Pictures above this are refused.
constexpr long long kEMapMaxPictureBytes = 512000;

class CEMapAddMap : public QDialog {
  Q_OBJECT

 public:
  // list: the maps whose names a new name must not take.
  CEMapAddMap(const EMapIndicatorList& list, QWidget* parent = nullptr);
  // Call after setting the two strings: fills the edits.
  void OnInitDialog();

  std::string m_strImageFile;
  std::string m_strMapName;
  std::string m_strOldName;
  QLineEdit* m_pImageEdit = nullptr;  // "Map Image File:"
  QLineEdit* m_pNameEdit = nullptr;   // "Map Name:"

 public slots:
  void accept() override;
  void OnBrowse();

 private:
  const EMapIndicatorList& m_list;
};

}  // namespace vistel
