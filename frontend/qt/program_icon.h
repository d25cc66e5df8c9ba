// The program icon: a swatch of knitted fabric, two wales of V-shaped loops on a teal ground.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace kolvar {

// The icon drawn for one square size; 32 and 16 pixels are drawn with their own detail.
QPixmap program_icon_pixmap(int size);

// The 32x32 and 16x16 images together.
QIcon program_icon();

}  // namespace kolvar
