/*
 * Supplies the dialog font and converts dialog units to pixels, with one scale for both directions
 * taken from that font.
 */
#include "dialog_layout.h"

#include <QFontInfo>
#include <QStringList>
#include <QtMath>

namespace kolvar {

QFont dialog_font() {
    QFont font;
    font.setFamilies({QStringLiteral("SimSun"), QStringLiteral("Noto Sans CJK SC"),
                      QStringLiteral("Source Han Sans SC"), QStringLiteral("WenQuanYi Micro Hei"),
                      QStringLiteral("Noto Serif CJK SC")});
    font.setPointSize(9);
    return font;
}

// QFontInfo gives the size of the font really used; at 12 pixels a unit is 1.5 pixels.
DialogUnits::DialogUnits(const QFont &font) : pixels_per_unit_(QFontInfo(font).pixelSize() / 8.0) {}

int DialogUnits::x(int units) const {
    return qRound(units * pixels_per_unit_);
}

int DialogUnits::y(int units) const {
    return qRound(units * pixels_per_unit_);
}

QRect DialogUnits::rect(int x, int y, int width, int height) const {
    // Both corners are rounded, so neighbouring controls stay flush.
    const int left = this->x(x);
    const int top = this->y(y);
    // At that scale, x 13 and width 13 give edges 20 and 39, hence width 19.
    return QRect(left, top, this->x(x + width) - left, this->y(y + height) - top);
}

QSize DialogUnits::size(int width, int height) const {
    return QSize(x(width), y(height));
}

}  // namespace kolvar
