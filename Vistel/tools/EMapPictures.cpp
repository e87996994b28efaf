// vistel-emappictures FOLDER: draws the recorder's default e-map pictures
// into FOLDER: "emap.jpg", the floor plan a new e-map starts with, and the
// icons "indicator1.tif" to "indicator10.tif" that the live view draws on
// every map. The sandbox's copies were written with it; run it again after
// changing a drawing and commit what it writes.
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>
#include <functional>
#include <string>

namespace {

// Every icon shares the camera's box: the canvas sizes all indicators by
// "indicator1.tif" and an active device by "indicator2.tif".
constexpr int kIcon = 24, kActiveIcon = 28;

const QColor kOutline(40, 40, 40);
const QColor kCalm(40, 110, 200), kAlarm(220, 40, 30);

// An icon of side x side pixels, drawn on a transparent square in the
// units of the camera's box.
QImage Icon(int side, const std::function<void(QPainter&)>& draw) {
  QImage image(side, side, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(side / double(kIcon), side / double(kIcon));
    p.setPen(QPen(kOutline, 1.2));
    draw(p);
  }
  return image;
}

// A camera looking right (a turn of the indicator turns its view): body,
// lens and the mount below.
QImage Camera(int side, const QColor& body) {
  return Icon(side, [&](QPainter& p) {
    p.setBrush(body);
    p.drawRoundedRect(QRectF(3, 7, 13, 9), 2, 2);
    QPolygonF lens;
    lens << QPointF(16, 9) << QPointF(21, 6.5) << QPointF(21, 16.5) << QPointF(16, 14);
    p.drawPolygon(lens);
    p.setBrush(kOutline);
    p.drawRect(QRectF(8, 16, 3, 4));
    p.drawRect(QRectF(5, 19.5, 9, 1.5));
  });
}

// A folded sheet: the link to a sub-map.
QImage MapLink() {
  return Icon(kIcon, [&](QPainter& p) {
    const QColor panels[] = {QColor(120, 190, 90), QColor(240, 220, 120), QColor(120, 190, 90)};
    for (int i = 0; i < 3; ++i) {
      QPolygonF panel;
      const double x = 3 + 6 * i, lift = i == 1 ? 2 : 0;
      panel << QPointF(x, 5 + lift) << QPointF(x + 6, 5 + 2 - lift) << QPointF(x + 6, 19 + 2 - lift)
            << QPointF(x, 19 + lift);
      p.setBrush(panels[i]);
      p.drawPolygon(panel);
    }
    p.setBrush(kAlarm);
    p.drawEllipse(QPointF(12, 11), 2, 2);
  });
}

// A contact: a ring with its pin; lit when the pin is on.
QImage InputOutput(bool on) {
  return Icon(kIcon, [&](QPainter& p) {
    p.setBrush(on ? QColor(250, 180, 30) : QColor(150, 150, 150));
    p.drawEllipse(QPointF(12, 12), 8.5, 8.5);
    p.setBrush(on ? kAlarm : QColor(70, 160, 70));
    p.drawEllipse(QPointF(12, 12), 4, 4);
  });
}

// A till: screen on a cash drawer.
QImage PointOfSale(bool on) {
  return Icon(kIcon, [&](QPainter& p) {
    p.setBrush(on ? kAlarm : QColor(160, 120, 70));
    p.drawRect(QRectF(3, 13, 18, 7));
    p.setBrush(QColor(230, 230, 230));
    p.drawRect(QRectF(6, 4, 12, 7));
    p.setBrush(kOutline);
    p.drawRect(QRectF(11, 11, 2, 2));
    p.drawLine(QPointF(9, 16.5), QPointF(15, 16.5));
  });
}

// A rounded key holding a shape: the canvas's own buttons.
QImage Key(const QColor& face, const std::function<void(QPainter&)>& glyph) {
  return Icon(kIcon, [&](QPainter& p) {
    p.setBrush(face);
    p.drawRoundedRect(QRectF(1.5, 1.5, 21, 21), 4, 4);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    glyph(p);
  });
}

void UpArrow(QPainter& p) {
  QPolygonF arrow;
  arrow << QPointF(12, 4.5) << QPointF(19, 12) << QPointF(14.5, 12) << QPointF(14.5, 19) << QPointF(9.5, 19)
        << QPointF(9.5, 12) << QPointF(5, 12);
  p.drawPolygon(arrow);
}

// Browse mode: an eye.
void Eye(QPainter& p) {
  QPainterPath lid;
  lid.moveTo(4, 12);
  lid.quadTo(12, 4, 20, 12);
  lid.quadTo(12, 20, 4, 12);
  p.drawPath(lid);
  p.setBrush(QColor(40, 110, 200));
  p.drawEllipse(QPointF(12, 12), 3, 3);
}

// Edit mode: a pencil.
void Pencil(QPainter& p) {
  QPolygonF pencil;
  pencil << QPointF(5, 19) << QPointF(6.5, 14) << QPointF(16, 4.5) << QPointF(19.5, 8) << QPointF(10, 17.5);
  p.drawPolygon(pencil);
}

// The floor plan: rooms along a corridor, doors as gaps, windows on the
// outer walls. Plain shapes and no text, so it reads in every language.
QImage FloorPlan() {
  QImage image(640, 464, QImage::Format_RGB32);
  image.fill(QColor(250, 248, 240));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(QRect(30, 200, 580, 64), QColor(225, 225, 215));  // the corridor
  const QColor floors[] = {QColor(235, 242, 250), QColor(245, 238, 225), QColor(232, 245, 232)};
  const int columns[] = {30, 220, 420, 610};
  for (int i = 0; i < 3; ++i) {
    p.fillRect(QRect(columns[i], 30, columns[i + 1] - columns[i], 170), floors[i]);
    p.fillRect(QRect(columns[i], 264, columns[i + 1] - columns[i], 170), floors[(i + 1) % 3]);
  }
  QPen wall(QColor(70, 70, 75), 6, Qt::SolidLine, Qt::SquareCap);
  p.setPen(wall);
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRect(30, 30, 580, 404));
  for (int i = 1; i < 3; ++i) {
    p.drawLine(columns[i], 30, columns[i], 200);
    p.drawLine(columns[i], 264, columns[i], 434);
  }
  // The corridor walls, with a door into each room.
  for (int y : {200, 264}) {
    int from = 30;
    for (int i = 0; i < 3; ++i) {
      const int door = (columns[i] + columns[i + 1]) / 2;
      p.drawLine(from, y, door - 22, y);
      from = door + 22;
    }
    p.drawLine(from, y, 610, y);
  }
  // The entrance at the corridor's right end and windows in the outer walls.
  p.setPen(QPen(QColor(250, 248, 240), 8));
  p.drawLine(610, 212, 610, 252);
  p.setPen(QPen(QColor(120, 170, 220), 4));
  for (int i = 0; i < 3; ++i) {
    const int middle = (columns[i] + columns[i + 1]) / 2;
    p.drawLine(middle - 40, 30, middle + 40, 30);
    p.drawLine(middle - 40, 434, middle + 40, 434);
  }
  // Door swings.
  p.setPen(QPen(QColor(150, 150, 150), 1.5, Qt::DashLine));
  for (int i = 0; i < 3; ++i) {
    const int door = (columns[i] + columns[i + 1]) / 2;
    p.drawArc(QRect(door - 22, 200 - 44, 88, 88), 180 * 16, 90 * 16);
    p.drawArc(QRect(door - 22, 264 - 44, 88, 88), 90 * 16, 90 * 16);
  }
  p.end();
  return image;
}

bool Save(const QImage& image, const std::string& path, const char* format, int quality = -1) {
  QImageWriter writer(QString::fromStdString(path), format);
  if (quality >= 0) writer.setQuality(quality);
  if (std::string(format) == "tiff") writer.setCompression(1);  // LZW
  if (writer.write(image)) return true;
  std::fprintf(stderr, "%s: %s\n", path.c_str(), writer.errorString().toLocal8Bit().constData());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::string folder = std::string(argv[1]) + "/";
  // The roles of the numbered icons are fixed by the live view.
  const QImage icons[] = {
      Camera(kIcon, kCalm),
      Camera(kActiveIcon, kAlarm),
      MapLink(),
      InputOutput(false),
      InputOutput(true),
      PointOfSale(false),
      PointOfSale(true),
      Key(QColor(90, 90, 100), UpArrow),
      Key(QColor(40, 140, 80), Eye),
      Key(QColor(200, 120, 30), Pencil),
  };
  bool ok = Save(FloorPlan(), folder + "emap.jpg", "jpeg", 80);
  for (int i = 0; i < 10; ++i) ok = Save(icons[i], folder + "indicator" + std::to_string(i + 1) + ".tif", "tiff") && ok;
  return ok ? 0 : 1;
}
