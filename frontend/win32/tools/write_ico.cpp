// Writes the program icon as a Windows icon file with a 32 x 32 and a 16 x 16 image, drawn by
// the same code as the Qt dialog's window icon: kolvar-write-ico OUT.ico
//
// The Windows build cannot draw with Qt, so the file is made here and kept as
// frontend/win32/kolvar.ico; a test of this build checks that the kept file is current.
#include <QFile>
#include <QGuiApplication>
#include <QImage>

#include <cstdint>
#include <vector>

#include "program_icon.h"

namespace {

void put16(std::vector<uint8_t> &out, unsigned v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t> &out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// One image of the file: a bitmap header, the 32-bit BGRA pixels from the bottom row up, and
// the 1-bit transparency mask (set where the pixel is fully transparent), rows padded to 4 bytes.
std::vector<uint8_t> icon_image(const QImage &source) {
    QImage img = source.convertToFormat(QImage::Format_ARGB32);
    const int w = img.width(), h = img.height();
    const int mask_stride = ((w + 31) / 32) * 4;
    std::vector<uint8_t> out;
    put32(out, 40);
    put32(out, static_cast<uint32_t>(w));
    put32(out, static_cast<uint32_t>(2 * h));  // pixels and mask together
    put16(out, 1);
    put16(out, 32);
    put32(out, 0);  // no compression
    put32(out, static_cast<uint32_t>(w * h * 4 + mask_stride * h));
    for (int i = 0; i < 4; ++i)
        put32(out, 0);
    for (int y = h - 1; y >= 0; --y)
        for (int x = 0; x < w; ++x) {
            QRgb p = img.pixel(x, y);
            out.push_back(static_cast<uint8_t>(qBlue(p)));
            out.push_back(static_cast<uint8_t>(qGreen(p)));
            out.push_back(static_cast<uint8_t>(qRed(p)));
            out.push_back(static_cast<uint8_t>(qAlpha(p)));
        }
    for (int y = h - 1; y >= 0; --y) {
        std::vector<uint8_t> row(static_cast<size_t>(mask_stride), 0);
        for (int x = 0; x < w; ++x)
            if (qAlpha(img.pixel(x, y)) == 0)
                row[static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2)
        return 2;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int sizes[] = {32, 16};
    std::vector<std::vector<uint8_t>> images;
    for (int size : sizes)
        images.push_back(icon_image(kolvar::program_icon_pixmap(size).toImage()));

    std::vector<uint8_t> file;
    put16(file, 0);
    put16(file, 1);  // an icon file
    put16(file, static_cast<unsigned>(images.size()));
    uint32_t offset = 6 + 16 * static_cast<uint32_t>(images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        file.push_back(static_cast<uint8_t>(sizes[i]));
        file.push_back(static_cast<uint8_t>(sizes[i]));
        file.push_back(0);  // no palette
        file.push_back(0);
        put16(file, 1);   // planes
        put16(file, 32);  // bits per pixel
        put32(file, static_cast<uint32_t>(images[i].size()));
        put32(file, offset);
        offset += static_cast<uint32_t>(images[i].size());
    }
    for (const auto &image : images)
        file.insert(file.end(), image.begin(), image.end());

    QFile out(QString::fromLocal8Bit(argv[1]));
    if (!out.open(QIODevice::WriteOnly))
        return 1;
    const qint64 size = static_cast<qint64>(file.size());
    return out.write(reinterpret_cast<const char *>(file.data()), size) == size ? 0 : 1;
}
