// Kolvar: the dialog program that converts Tarvo knitting programs for the machine controller.
#include <QApplication>

#include "kolvar_dialog.h"
#include "program_icon.h"
#include "tarvo.h"

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kolvar"));
    QApplication::setApplicationVersion(QStringLiteral("1.70"));
    QApplication::setWindowIcon(kolvar::program_icon());

    kolvar::KolvarDialog dialog(&VcExecConvert, &kolvar::choose_source_file,
                                &kolvar::show_message_box);
    // Closing the dialog ends the program.
    dialog.exec();
    return 0;
}
