// kolvar-result-scenes: shows the Kolvar dialog with one of its result boxes, for screenshots
// (see scripts/screenshot-dialog.sh).
//
//   kolvar-result-scenes success|failure|batch
//   kolvar-result-scenes preview FILE.000
//
// The converter is a stand-in that prints what the conversion library prints in each case and
// writes nothing, so the pictures do not depend on files being at hand. The preview scene shows
// the preview window of the pair a conversion of FILE.000 wrote beside it. The program ends when
// the box and the dialog are closed. KOLVAR_LANGUAGE=en shows the scenes in English.
#include <cstdio>
#include <cstring>
#include <string>

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include "dialog_services.h"
#include "kolvar_dialog.h"
#include "preview_window.h"
#include "program_icon.h"

namespace {

// What the library prints for the programs the scenes use, by file name.
int scripted_convert(const char *path, int, int, int, int) {
    const std::string p(path);
    if (p.ends_with("说明.000")) {
        std::printf("%s\nerror: no knitting rows found in %s\nvisit cnt failed\n", path, path);
        return 0;
    }
    std::printf("%s\nmodule = 1\nn = 2\ngauze used: 60\n", path);
    if (p.ends_with("围巾.000")) {
        std::printf("warning: the last row is cut off by the end of the source at byte 4130\n");
    }
    std::printf("g_dat_valid_line = 412\n");
    return 1;
}

}  // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    const bool preview = argc == 3 && std::strcmp(argv[1], "preview") == 0;
    if (!preview && (argc != 2 || (std::strcmp(argv[1], "success") != 0 &&
                                   std::strcmp(argv[1], "failure") != 0 &&
                                   std::strcmp(argv[1], "batch") != 0))) {
        std::fputs(
            "usage: kolvar-result-scenes success|failure|batch\n"
            "       kolvar-result-scenes preview FILE.000\n",
            stderr);
        return 2;
    }
    const std::string scene = argv[1];
    QApplication::setWindowIcon(kolvar::program_icon());
    kolvar::core::set_language(kolvar::choose_language());
    kolvar::install_toolkit_translations(&app);
    if (preview) {
        auto *window = new kolvar::PreviewWindow(kolvar::core::preview_pair(argv[2]));
        window->resize(1000, 740);
        window->move(0, 0);
        window->show();
        return app.exec();
    }
    // The virtual screen has no window manager to frame the box; a border sets it off from the
    // dialog behind it.
    app.setStyleSheet(QStringLiteral("QMessageBox { border: 2px solid #5a6e8c; }"));

    kolvar::KolvarDialog dialog(&scripted_convert, &kolvar::choose_source_files,
                                &kolvar::show_message_box);
    const QString folder = QStringLiteral("/home/操作员/花样/");
    if (scene == "batch") {
        dialog.set_files({folder + QStringLiteral("毛衣.000"), folder + QStringLiteral("围巾.000"),
                          folder + QStringLiteral("说明.000")});
    } else {
        dialog.set_files({folder + (scene == "success" ? QStringLiteral("毛衣.000")
                                                       : QStringLiteral("说明.000"))});
    }
    dialog.show();
    QTimer::singleShot(300, &dialog, [&dialog] {
        dialog.findChild<QPushButton *>(QStringLiteral("convertButton"))->click();
    });
    dialog.exec();
    return 0;
}
