/*
 * Edits one map's name and picture path. The caller sets the two strings and calls OnInitDialog,
 * which fills the edits and remembers the starting name. "OK" copies the edits back and closes the
 * dialog only when each check passes, so the strings are meant to be used after an accepted
 * dialog.
 */
#include "Vistel/emap/EMapAddMap.h"

#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <fstream>

#include "Vistel/model/ModelText.h"
#include "clientkit/platform/UiServices.h"
#include "clientkit/res/QvTrans.h"

namespace vistel {

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }

void Error(QWidget* owner, const std::string& text) {
  (void)owner;
  clientkit::Ui().MessageBox(0, text, ModelString(123, "Error"), clientkit::MB_ICONERROR);
}
}  // namespace

CEMapAddMap::CEMapAddMap(const EMapIndicatorList& list, QWidget* parent) : QDialog(parent), m_list(list) {
  setWindowTitle(Q(TranslateEnglish("Map Config")));
  if (clientkit::QvTrans().IsRightToLeft()) setLayoutDirection(Qt::RightToLeft);
  auto* form = new QFormLayout(this);
  m_pImageEdit = new QLineEdit(this);
  m_pImageEdit->setObjectName("MapImageFile");
  auto* browse = new QPushButton("...", this);
  browse->setObjectName("Browse");
  auto* row = new QHBoxLayout;
  row->addWidget(m_pImageEdit);
  row->addWidget(browse);
  form->addRow(Q(TranslateEnglish("Map Image File:")), row);
  m_pNameEdit = new QLineEdit(this);
  m_pNameEdit->setObjectName("MapName");
  form->addRow(Q(TranslateEnglish("Map Name:")), m_pNameEdit);
  auto* buttons = new QHBoxLayout;
  auto* ok = new QPushButton(Q(TranslateEnglish("OK")), this);
  ok->setObjectName("OK");
  auto* cancel = new QPushButton(Q(TranslateEnglish("Cancel")), this);
  cancel->setObjectName("Cancel");
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  form->addRow(buttons);
  connect(ok, &QPushButton::clicked, this, &CEMapAddMap::accept);
  connect(cancel, &QPushButton::clicked, this, &CEMapAddMap::reject);
  connect(browse, &QPushButton::clicked, this, &CEMapAddMap::OnBrowse);
}

void CEMapAddMap::OnInitDialog() {
  m_pImageEdit->setText(Q(m_strImageFile));
  m_pNameEdit->setText(Q(m_strMapName));
  // Remembered so that accept lets an existing map keep its own name, which is already in the
  // list.
  m_strOldName = m_strMapName;
}

void CEMapAddMap::OnBrowse() {
  clientkit::FileDialogSpec spec;
  spec.filter = "All Files (*.*)|*.*||";
  spec.folder = QDir::currentPath().toStdString();
  std::string path;
  // A cancelled file dialog leaves the typed path as it was.
  if (clientkit::Ui().OpenFileDialog(0, spec, path)) m_pImageEdit->setText(Q(path));
}

// The members are overwritten before the checks, so after a refused "OK" followed by "Cancel" they
// hold the refused text.
void CEMapAddMap::accept() {
  m_strMapName = m_pNameEdit->text().toStdString();
  m_strImageFile = m_pImageEdit->text().toStdString();
  if (m_strMapName.empty() || m_strImageFile.empty()) {
    Error(this, ModelString(34093, "Map Image File and Map Name can't be empty."));
    return;
  }
  // Opening at the end makes tellg return the file's size without reading it: 512000 bytes pass,
  // 512001 are refused.
  std::ifstream in(m_strImageFile, std::ios::binary | std::ios::ate);
  if (!in) {
    Error(this, FormatTexts(ModelString(34094, "Open Image File: %s failed."), {m_strImageFile}));
    return;
  }
  if (static_cast<long long>(in.tellg()) > kEMapMaxPictureBytes) {
    Error(this, ModelString(34096, "Maximum file size is 500KB."));
    return;
  }
  // A name held by another map keeps the dialog open without a box. Names differing only in case
  // count as different.
  for (const auto& r : m_list)
    if (r && r->bMap && r->sMapName == m_strMapName && m_strMapName != m_strOldName) return;
  QDialog::accept();
}

}  // namespace vistel
