// Kolvar: the dialog program that converts Tarvo knitting programs for the machine controller.
#include <cstring>
#include <thread>

#include <QApplication>

#include "child_conversion.h"

#include "core/texts.h"
#include "dialog_services.h"
#include "kolvar_dialog.h"
#include "kolvar_version.h"
#include "library_loader.h"
#include "program_icon.h"

int main(int argc, char **argv) {
    // One file of a batch, converted in a process of its own (no window).
    if (argc == 7 && std::strcmp(argv[1], kolvar::kConvertOneArgument) == 0) {
        const kolvar::LoadedLibrary one =
            kolvar::load_conversion_library(kolvar::kConversionLibrary);
        return one.convert ? kolvar::convert_one(one.convert, argv + 2) : 1;
    }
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
    // A batch converts its files at once, each in a process of its own.
    const QString program = QCoreApplication::applicationFilePath();
    dialog.set_batch_converter(
        [program](const QString &path, const kolvar::core::ConvertArguments &a) {
            return kolvar::convert_in_child(program, path, a);
        },
        kolvar::core::batch_workers(static_cast<size_t>(-1), std::thread::hardware_concurrency()));
    // `kolvar FILE.000...`, as the file manager starts it: one file fills the path, several
    // form a batch.
    dialog.set_files(QApplication::arguments().mid(1));
    // Closing the dialog ends the program.
    dialog.exec();
    return 0;
}
