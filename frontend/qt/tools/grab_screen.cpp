// kolvar-grab-screen: saves what an X display shows as a PNG, cropped to the windows on it.
//
//   kolvar-grab-screen OUT.png [SECONDS]
//
// Waits up to SECONDS (default 15) for a window to appear on the display's plain background,
// lets it settle, grabs the whole screen and crops it to the part that is not background.
#include <cstdio>

#include <QColor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QThread>

namespace {

// The smallest rectangle holding every pixel that differs from the top-left one.
QRect content_rect(const QImage &image) {
    const QRgb background = image.pixel(0, 0);
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (line[x] != background) {
                left = qMin(left, x);
                right = qMax(right, x);
                top = qMin(top, y);
                bottom = qMax(bottom, y);
            }
        }
    }
    if (right < 0) {
        return {};
    }
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

QImage grab(QScreen *screen) {
    return screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2 || argc > 3) {
        std::fputs("usage: kolvar-grab-screen OUT.png [SECONDS]\n", stderr);
        return 2;
    }
    QGuiApplication app(argc, argv);
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen) {
        std::fputs("kolvar-grab-screen: no screen\n", stderr);
        return 1;
    }
    const qint64 limit_ms = (argc == 3 ? QByteArray(argv[2]).toLongLong() : 15) * 1000;

    QElapsedTimer clock;
    clock.start();
    QImage image = grab(screen);
    while (content_rect(image).isNull() && clock.elapsed() < limit_ms) {
        QThread::msleep(200);
        image = grab(screen);
    }
    if (content_rect(image).isNull()) {
        std::fputs("kolvar-grab-screen: no window appeared\n", stderr);
        return 1;
    }
    // The window maps before its contents are painted; give the painting a moment.
    QThread::msleep(1000);
    image = grab(screen);
    const QImage cropped = image.copy(content_rect(image));
    if (!cropped.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "kolvar-grab-screen: cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("%s: %dx%d\n", argv[1], cropped.width(), cropped.height());
    return 0;
}
