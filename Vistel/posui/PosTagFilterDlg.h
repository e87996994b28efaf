// CPosTagFilterDlg: the tag filter editor ("Tag Filter") over
// CPosTagFilterModel: the escaped sample in the data pane (CPosTagEditPanel,
// coloured where rules match), the result pane, the rule buttons, the
// rule list with Up, Down and Delete, the sample's Clear, Import and
// Export, the encoding, and "Connect" for a live sample through the
// recorder's text session. CPosSubstitutionDlg asks for a substitution.
//
// Use: CPosTagFilterDlg dlg(server, tagger, name, isNew, existingNames);
// dlg.exec(); after Accepted, Name() is the filter's name and the tagger
// holds the rules, the sample and the code page. The caller saves.
//
// GUI thread only; the text session's thread queues its chunks, which the
// window's 20 ms timer takes.
#pragma once

#include <QDialog>
#include <QTextEdit>
#include <QTimer>

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "base/Mutex.h"
#include "Vistel/pos/PosTagFilterModel.h"
#include "clientkit/ui/ToolTipDialog.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace vistel {

class CPosTagFilterDlg;
class CRemoteServer;

class CPosTagEditPanel : public QTextEdit {
 public:
  CPosTagEditPanel(CPosTagFilterDlg* editor, QWidget* parent);

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  CPosTagFilterDlg* m_pEditor;
};

class CPosSubstitutionDlg : public clientkit::CToolTipDialog {
 public:
  explicit CPosSubstitutionDlg(QWidget* parent = nullptr);
  std::string Text() const;
  QLineEdit* m_edit;
};

class CPosTagFilterDlg : public clientkit::CToolTipDialog {
  Q_OBJECT

 public:
  CPosTagFilterDlg(CRemoteServer* server, IVideoTagger* rules, const std::string& name, bool isNew,
                   const std::vector<std::string>& existing, QWidget* parent = nullptr,
                   const SPosTagFilterWaits& waits = {});
  ~CPosTagFilterDlg() override;

  const std::string& Name() const { return m_name; }
  bool IsNew() const { return m_bNew != 0; }
  CPosTagFilterModel& Model() { return m_model; }
  // Asks for a substitution text; the dialog by default (tests answer).
  std::function<bool(std::string&)> m_askSubstitution;

  // Widens the data pane's selection to whole escapes (not while capturing).
  void OnSelection();
  // The data pane's selection went away.
  void OnSelectionCleared();
  // Rule buttons: enabled with a non-empty selection of the data pane.
  void RefreshRuleButtons();
  void OnRuleButton(CPosTagFilterModel::RuleButton button);
  // The buttons "Omit", "Substitute", "Add New Line", "End" and "Start".
  virtual void OnOmit() { OnRuleButton(CPosTagFilterModel::kOmit); }
  virtual void OnSubstitute() { OnRuleButton(CPosTagFilterModel::kSubstitute); }
  virtual void OnAddNewLine() { OnRuleButton(CPosTagFilterModel::kAddNewLine); }
  virtual void OnTransactionEnd() { OnRuleButton(CPosTagFilterModel::kEnd); }
  virtual void OnTransactionStart() { OnRuleButton(CPosTagFilterModel::kStart); }
  // A chunk of the live sample, on this window's thread.
  void OnChunk(const std::string& chunk);

  QLineEdit* m_nameEdit;
  QPushButton* m_connect;
  CPosTagEditPanel* m_data;
  QTextEdit* m_result;
  QPushButton* m_ruleButtons[7];
  QTreeWidget* m_rules;
  QComboBox* m_encoding;
  QPushButton *m_up, *m_down, *m_deleteRule, *m_clear, *m_import, *m_export, *m_ok, *m_cancel;

 protected:
  BOOL OnInitDialog() override;

 private:
  static void TagFilterDataCallBack(const char* data, int length, void* editor);
  void ShowPanes();
  void FillRules(int select);
  void FillEncodings();
  void OnConnect();
  void OnTimer();
  void OnOK();
  void OnNameEdited(const QString& text);
  void OnImportSample();
  void OnExportSample();
  void Withdraw();
  void DrainChunks();

  CRemoteServer* m_pServer;
  IVideoTagger* m_pRules;
  std::string m_name;
  int m_bNew;
  std::vector<std::string> m_existing;
  CPosTagFilterModel m_model;
  QString m_connectCaption;
  QString m_lastName;
  QTimer m_timer;
  QTimer m_chunkTimer;  // hands the session's chunks to this thread
  CMutex m_chunkLock;
  std::deque<std::string> m_chunks GUARDED_BY(m_chunkLock);
  bool m_bRegistered = false;
};

}  // namespace vistel
