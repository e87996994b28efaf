#include "clientkit/script/PageWindow.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QLabel>

#include "clientkit/script/PageInput.h"
#include "clientkit/script/PageText.h"

namespace clientkit {

CPageWindow::CPageWindow(CPageControl& control, const char* title, const char* name) : m_control(control) {
  setWindowTitle(QString::fromUtf8(title));
  setObjectName(name);
}

void CPageWindow::closeEvent(QCloseEvent* event) {
  // Closing the window leaves the page, as the end of the channel does.
  EndPageInput();
  event->accept();
}

CSkinButton* CPageWindow::AddButton(const char* name, const char* text, bool enabled) {
  auto* button = new CSkinButton(name, QString::fromUtf8(text), this);
  button->setEnabled(enabled);
  m_buttons[name] = button;
  return button;
}

QHBoxLayout* CPageWindow::WordRow(const PageWord* words, size_t count) {
  auto* row = new QHBoxLayout;
  for (size_t i = 0; i < count; ++i) {
    CSkinButton* button = AddButton(words[i].name, words[i].text, words[i].enabled);
    const std::string word = words[i].word;
    QObject::connect(button, &QPushButton::clicked, this,
                     [this, word] { m_control.Call("SendWebCmd", {CtlValue::String(word)}); });
    row->addWidget(button);
  }
  row->addStretch(1);
  return row;
}

void CPageWindow::AddControlWindow(QBoxLayout* layout, QWidget* window, bool grows) {
  if (window == nullptr) {
    layout->addStretch(1);
    return;
  }
  window->setParent(this, Qt::Widget);
  if (grows) {
    window->setMinimumSize(window->size());
    window->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout->addWidget(window, 1);
  } else {
    // The control draws to the size it was made with, as the page's object
    // element keeps it.
    window->setFixedSize(window->size());
    layout->addWidget(window, 1, Qt::AlignLeft | Qt::AlignTop);
  }
  window->show();
}

QHBoxLayout* CPageWindow::StatusStrip(const std::vector<const char*>& names) {
  auto* strip = new QHBoxLayout;
  for (const char* name : names) {
    auto* label = new QLabel(this);
    label->setObjectName(name);
    label->setFrameShape(QFrame::StyledPanel);
    strip->addWidget(label, 1);
    m_status.push_back(label);
  }
  return strip;
}

void CPageWindow::ShowStatus(const std::vector<CtlValue>& args) {
  for (size_t i = 0; i < m_status.size(); ++i) m_status[i]->setText(QString::fromStdString(PageText(ArgText(args, i))));
}

bool CPageWindow::ApplyButtonStatus(const std::string& name, ButtonStatus status) {
  auto it = m_buttons.find(name);
  if (it == m_buttons.end()) return false;
  it->second->SetStatus(status);
  return true;
}

CSkinButton* CPageWindow::Button(const std::string& name) const {
  auto it = m_buttons.find(name);
  return it == m_buttons.end() ? nullptr : it->second;
}

}  // namespace clientkit
