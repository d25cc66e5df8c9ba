#include "program_icon.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

namespace kolvar {

namespace {

// One knit loop seen from the face: two legs meeting at the bottom.
void draw_loop(QPainter &p, QPointF top_left, qreal width, qreal height) {
    QPainterPath v;
    v.moveTo(top_left);
    v.quadTo(top_left + QPointF(width * 0.25, height * 0.85),
             top_left + QPointF(width * 0.5, height));
    v.quadTo(top_left + QPointF(width * 0.75, height * 0.85), top_left + QPointF(width, 0));
    p.drawPath(v);
}

}  // namespace

QPixmap program_icon_pixmap(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);

    const qreal s = size;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1f, 0x6f, 0x78));
    p.drawRoundedRect(QRectF(0.5, 0.5, s - 1, s - 1), s / 6, s / 6);

    // Two wales side by side; the small icon shows two courses, the large one three.
    const int courses = size >= 32 ? 3 : 2;
    const qreal margin = s * 0.16;
    const qreal wale = (s - 2 * margin) / 2;
    const qreal course = (s - 2 * margin) / (courses + 0.4);
    QPen yarn(QColor(0xf4, 0xe9, 0xc8), size >= 32 ? 2.4 : 1.5, Qt::SolidLine, Qt::RoundCap,
              Qt::RoundJoin);
    p.setPen(yarn);
    p.setBrush(Qt::NoBrush);
    for (int c = 0; c < courses; ++c) {
        for (int w = 0; w < 2; ++w) {
            draw_loop(p, QPointF(margin + w * wale, margin + c * course), wale, course * 1.4);
        }
    }
    // A red carrier yarn running across the top course.
    p.setPen(QPen(QColor(0xe0, 0x4a, 0x3a), size >= 32 ? 2.0 : 1.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(margin * 0.6, margin * 0.9), QPointF(s - margin * 0.6, margin * 0.9));
    p.end();
    return pixmap;
}

QIcon program_icon() {
    QIcon icon;
    icon.addPixmap(program_icon_pixmap(32));
    icon.addPixmap(program_icon_pixmap(16));
    return icon;
}

}  // namespace kolvar
