#include "ui/main_window.h"

#include <QEvent>
#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <algorithm>
#include <map>
#include <vector>

#include "engine/commands.h"
#include "form/layout.h"
#include "toolkit/widgets.h"
#include "ui/contrast.h"
#include "ui/insight_window.h"
#include "ui/pictures.h"

namespace qv {
namespace {

using tk::twipsToPixels;

bool takesFocus(const tk::Control& c) {
  return dynamic_cast<const tk::TextBox*>(&c) || dynamic_cast<const tk::ComboBox*>(&c) ||
         dynamic_cast<const tk::CheckBox*>(&c) || dynamic_cast<const tk::CommandButton*>(&c);
}

void place(QWidget* w, const tk::Control& c, const ControlRow& row) {
  const int x = twipsToPixels(row.left), y = twipsToPixels(row.top),
            width = twipsToPixels(row.width);
  if (dynamic_cast<const tk::Line*>(&c)) {
    w->setGeometry(x, y - kLineThicknessPixels / 2, width, kLineThicknessPixels);
    return;
  }
  w->setGeometry(x, y, width, twipsToPixels(row.height));
}

// The zero mark's font: Tahoma where it is installed, else the closest match the
// font system offers for it (DejaVu Sans shares its proportions).
QFont zeroMarkFont(const QFont& base) {
  QFont f = base;
  f.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans")});
  f.setStyleHint(QFont::SansSerif);
  f.setPointSizeF(9.75);
  f.setWeight(QFont::Normal);
  f.setItalic(false);
  return f;
}

// The classic 8-point dialog font, in the face closest to it that is installed
// (Liberation Sans shares Arial's widths); the layout's sizes were made for it.
// 8 points are 10.67 pixels at 96 dpi, which the font system rounds up to 11; the
// 97 % width takes the texts back to the width of an exact 8 points, so a 28-digit
// result fits txEnd and every pattern its list.
QFont dialogFont(const QFont& base) {
  QFont f = base;
  f.setFamilies(
      {QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"), base.family()});
  f.setStyleHint(QFont::SansSerif);
  f.setPointSizeF(8);
  f.setStretch(97);
  return f;
}

constexpr unsigned kColourLooks = kButtonFace | kDarkBlueText | kZeroMark;

// The colours a row asks for, over the application's palette. Where the palette is
// dark, the dark blue result gets a light field behind it and the zero mark a red
// light enough to read: every text keeps a contrast of 4.5:1.
void applyColours(QWidget* w, unsigned look) {
  if (!(look & kColourLooks)) return;
  w->setPalette(QPalette());  // what the widget inherits, before the row's colours
  QPalette pal = w->palette();
  const bool dark = pal.color(QPalette::Window).lightness() < 128;
  if (look & kButtonFace) pal.setColor(QPalette::Base, pal.color(QPalette::Button));
  if (look & kDarkBlueText) {
    const QColor blue(0, 0, 192);
    pal.setColor(QPalette::Text, blue);
    if (contrastRatio(blue, pal.color(QPalette::Base)) < 4.5)
      pal.setColor(QPalette::Base, QColor(0xf4, 0xf4, 0xf4));
  }
  if (look & kZeroMark) {
    const QColor red(255, 0, 0);
    pal.setColor(QPalette::WindowText, dark ? readableOn(red, pal.color(QPalette::Window)) : red);
  }
  w->setPalette(pal);
}

// Applies the rows' colours again when the application's palette changes (a dark
// theme chosen while the program runs).
class PaletteFollower : public QObject {
 public:
  PaletteFollower(QWidget* window, std::vector<std::pair<QWidget*, unsigned>> coloured)
      : QObject(window), coloured_(std::move(coloured)) {
    window->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    // After the window's own handling of the event: the widgets inherit the new
    // palette then.
    if (e->type() == QEvent::ApplicationPaletteChange)
      QMetaObject::invokeMethod(
          this,
          [this] {
            for (const auto& [w, look] : coloured_) applyColours(w, look);
          },
          Qt::QueuedConnection);
    return QObject::eventFilter(o, e);
  }

 private:
  std::vector<std::pair<QWidget*, unsigned>> coloured_;
};

void applyLook(QWidget* w, const ControlRow& row) {
  applyColours(w, row.look);
  if (row.look & kZeroMark) w->setFont(zeroMarkFont(w->font()));
  if (auto* e = qobject_cast<QLineEdit*>(w)) e->setDragEnabled(row.look & kDragSource);
  if (auto* l = qobject_cast<QLabel*>(w); l && (row.look & kSingleBorder))
    l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  if (auto* b = qobject_cast<QPushButton*>(w); b && (row.look & kDefaultButton))
    b->setDefault(true);
  if (!row.accessibleName.empty())
    w->setAccessibleName(
        QString::fromUtf8(row.accessibleName.data(), static_cast<int>(row.accessibleName.size())));
}

struct Placed {
  const ControlRow* row;
  tk::Control* control;
  QWidget* widget;
};

// Tab moves through the focusable controls in the order of their tab indexes; Qt
// itself passes over the disabled and hidden ones.
void setTabOrder(std::vector<Placed> placed) {
  std::erase_if(placed,
                [](const Placed& p) { return p.row->tabIndex < 0 || !takesFocus(*p.control); });
  std::sort(placed.begin(), placed.end(),
            [](const Placed& a, const Placed& b) { return a.row->tabIndex < b.row->tabIndex; });
  for (size_t i = 1; i < placed.size(); ++i)
    QWidget::setTabOrder(placed[i - 1].widget, placed[i].widget);
}

// A label's access key hands the focus to the control that follows it in tab order.
void setBuddies(const std::vector<Placed>& placed) {
  for (const Placed& label : placed) {
    auto* l = qobject_cast<QLabel*>(label.widget);
    if (!l || !dynamic_cast<tk::Label*>(label.control) ||
        label.row->text.find('&') == std::string_view::npos)
      continue;
    const Placed* next = nullptr;
    for (const Placed& p : placed)
      if (takesFocus(*p.control) && p.row->tabIndex > label.row->tabIndex &&
          (!next || p.row->tabIndex < next->row->tabIndex))
        next = &p;
    if (next) l->setBuddy(next->widget);
  }
}

}  // namespace

Form1::Form1() : window_(session_.desktop(), "Quorvane", kClientWidthTwips, kClientHeightTwips) {
  build();
  bindHandlers();
}

Form1::~Form1() = default;

void Form1::openInsight() {
  if (!insight_) {
    insight_ = std::make_unique<InsightWindow>(engine());
    // Ctrl, Escape and F2 act from the Insight window as from this one.
    window_.previewKeysOf(insight_.get());
  }
  insight_->open();
}

void Form1::toggleInsight() {
  if (insight_ && insight_->isVisible())
    insight_->close();
  else
    openInsight();
}

void Form1::build() {
  window_.widget()->setFont(dialogFont(window_.widget()->font()));
  std::map<std::string, QWidget*, std::less<>> containers{{"", window_.widget()}};
  std::vector<Placed> placed;
  // The session gave every control its row's state; each widget starts from it.
  for (const ControlRow& row : windowLayout()) {
    tk::Control& control = row.control(controls());
    QWidget* w = tk::WidgetBinder::create(control, containers.at(std::string(row.container)));
    place(w, control, row);
    applyLook(w, row);
    if (dynamic_cast<tk::Frame*>(&control)) containers.emplace(control.name(), w);
    if (row.look & kDefaultButton)
      window_.setDefaultButton(dynamic_cast<tk::CommandButton*>(&control));
    placed.push_back({&row, &control, w});
  }
  setTabOrder(placed);
  setBuddies(placed);
  std::vector<std::pair<QWidget*, unsigned>> coloured;
  for (const Placed& p : placed)
    if (p.row->look & kColourLooks) coloured.emplace_back(p.widget, p.row->look);
  new PaletteFollower(window_.widget(), std::move(coloured));

  auto* infinity = qobject_cast<QLabel*>(controls().lbInfinity.widget());
  infinity->setPixmap(QPixmap::fromImage(infinityPicture()));
  infinity->raise();  // in front of the right end of Label3(0)
  window_.widget()->setWindowIcon(QIcon(QPixmap::fromImage(zetaIcon())));
}

// The commands' and the input fields' handlers are the session's; the window adds
// its keys.
void Form1::bindHandlers() {
  window_.KeyDown = [this](int keyCode, int shift) {
    if (keyCode == tk::kKeyF2 && shift == 0) toggleInsight();
    Form1_KeyDown(engine(), keyCode, shift);
  };
  window_.Unload = [this] { desktop().terminate(); };
}

void Form1::show() {
  Load();
  window_.show();
  controls().cbType.SetFocus();
}

}  // namespace qv
