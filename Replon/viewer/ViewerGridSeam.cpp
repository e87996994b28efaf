/*
 * Keeps the one grid factory in a function static, made on first use, and names the widget of each
 * grid it makes. An empty factory means a CQvScreenWnd; a null grid from a factory is handed on
 * unnamed.
 */
#include "Replon/viewer/ViewerGridSeam.h"

#include "Replon/viewer/QvScreenWnd.h"

#include <QString>
#include <QWidget>

namespace replon {

namespace {

ViewerGridFactory& Factory() {
  static ViewerGridFactory factory;
  return factory;
}

}  // namespace

void SetViewerGridFactory(ViewerGridFactory factory) { Factory() = std::move(factory); }

IViewerGrid* MakeViewerGrid(QWidget* parent, const std::string& name) {
  IViewerGrid* grid = Factory() ? Factory()(parent, name) : new CQvScreenWnd(parent);
  if (grid != nullptr && grid->Widget() != nullptr) grid->Widget()->setObjectName(QString::fromStdString(name));
  return grid;
}

}  // namespace replon
