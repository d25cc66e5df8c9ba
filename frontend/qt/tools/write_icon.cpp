// Writes the program icon as PNG files for the desktop entry: kolvar-write-icon OUT32 OUT16
#include <QGuiApplication>

#include "program_icon.h"

int main(int argc, char **argv) {
    if (argc != 3)
        return 2;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    bool ok = kolvar::program_icon_pixmap(32).save(QString::fromLocal8Bit(argv[1]), "PNG") &&
              kolvar::program_icon_pixmap(16).save(QString::fromLocal8Bit(argv[2]), "PNG");
    return ok ? 0 : 1;
}
