// Kolvar: the dialog program that converts Tarvo knitting programs for the machine controller.
#include <QApplication>

#include "core/texts.h"
#include "dialog_services.h"
#include "kolvar_dialog.h"
#include "kolvar_version.h"
#include "library_loader.h"
#include "program_icon.h"

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kolvar"));
    QApplication::setApplicationVersion(QStringLiteral(KOLVAR_VERSION));
    QApplication::setWindowIcon(kolvar::program_icon());
    // The dialog's language, then the toolkit's standard buttons and file chooser in it.
    kolvar::core::set_language(kolvar::choose_language());
    kolvar::install_toolkit_translations(&app);

    const kolvar::LoadedLibrary library =
        kolvar::load_conversion_library(kolvar::kConversionLibrary);
    if (!library.convert) {
        kolvar::Message m;
        m.kind = kolvar::Message::Kind::Error;
        m.caption = QStringLiteral("Kolvar");
        m.text = QString::fromStdString(kolvar::core::text::fill(
            kolvar::core::text::kLibraryMissing, {kolvar::kConversionLibrary}));
        m.details = library.error;
        kolvar::show_message_box(nullptr, m);
        return 1;
    }

    kolvar::KolvarDialog dialog(library.convert, &kolvar::choose_source_files,
                                &kolvar::show_message_box);
    // Closing the dialog ends the program.
    dialog.exec();
    return 0;
}
