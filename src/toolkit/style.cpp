/*
 * Proxy over the application's style that changes two measurements and passes the others through:
 * the check box indicator's size, and the split between a combo box's drop button and its edit
 * part.
 */
#include "toolkit/style.h"

#include <QApplication>
#include <QCheckBox>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionComplex>
#include <algorithm>

namespace qv::tk {
namespace {

class LayoutStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;

  int pixelMetric(PixelMetric metric, const QStyleOption* option,
                  const QWidget* widget) const override {
    const int size = QProxyStyle::pixelMetric(metric, option, widget);
    const bool indicator = metric == PM_IndicatorWidth || metric == PM_IndicatorHeight;
    if (indicator && qobject_cast<const QCheckBox*>(widget))
      return std::min(size, widget->height());
    return size;
  }

  QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                       const QWidget* widget) const override {
    QRect r = QProxyStyle::subControlRect(control, option, sub, widget);
    if (control != CC_ComboBox || (sub != SC_ComboBoxArrow && sub != SC_ComboBoxEditField))
      return r;
    const int button =
        QProxyStyle::subControlRect(control, option, SC_ComboBoxArrow, widget).width();
    // Both sub-controls shift their shared edge by this amount, so they stay adjacent. With a
    // button of 19 and a scroll bar of 14, both edges move 5 pixels right when reading left to
    // right.
    const int spare = button - pixelMetric(PM_ScrollBarExtent, option, widget);
    if (spare <= 0) return r;
    const bool rightToLeft = option->direction == Qt::RightToLeft;
    if (sub == SC_ComboBoxArrow)
      rightToLeft ? r.setRight(r.right() - spare) : r.setLeft(r.left() + spare);
    else
      rightToLeft ? r.setLeft(r.left() - spare) : r.setRight(r.right() + spare);
    return r;
  }
};

}  // namespace

QStyle* layoutStyle() {
  static QPointer<QStyle> style;
  if (!style) {
    // The proxy takes ownership of its base style, so it gets a fresh one of the same name instead
    // of the application's own instance.
    style = new LayoutStyle(QStyleFactory::create(QApplication::style()->name()));
    style->setParent(qApp);
  }
  return style;
}

}  // namespace qv::tk
