// CIconStatic: a picture whose pixels of RGB(212, 208, 200) are
// transparent. The transparent picture is made at the first paint; a later
// SetBitmap does not remake it.
//
// GUI thread only.
#pragma once

#include <QImage>
#include <QLabel>

namespace clientkit {

class CIconStatic : public QLabel {
  Q_OBJECT

 public:
  explicit CIconStatic(QWidget* parent = nullptr);

  void SetBitmap(const QImage& bitmap);
  const QImage& Bitmap() const { return m_bitmap; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage m_bitmap;
  QImage m_masked;
  bool m_bInit = false;
};

}  // namespace clientkit
