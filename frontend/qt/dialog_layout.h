// Dialog units: the dialogs are laid out on a grid tied to their font, so that they keep their
// proportions at any font size or screen resolution. One unit is an eighth of the font's em in
// both directions, which for a 9-point CJK font at 96 dpi gives 1.5 pixels.
#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

class QWidget;

namespace kolvar {

// 9-point CJK-capable dialog font: the Song face the dialogs were drawn for, falling back to
// the CJK sans faces a Linux desktop ships.
QFont dialog_font();

class DialogUnits {
  public:
    explicit DialogUnits(const QFont &font);
    int x(int units) const;
    int y(int units) const;
    QRect rect(int x, int y, int width, int height) const;
    QSize size(int width, int height) const;

  private:
    double pixels_per_unit_;
};

}  // namespace kolvar
