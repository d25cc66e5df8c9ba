// What the Kolvar dialog needs from the outside world: the converter, the file chooser and the
// message boxes. The program wires in the library and the toolkit's dialogs; tests wire in fakes.
#pragma once

#include <functional>
#include <string_view>

#include <QLocale>
#include <QString>
#include <QStringList>

#include "core/batch_runner.h"
#include "core/conversion_request.h"
#include "core/result_report.h"
#include "core/texts.h"

class QCoreApplication;
class QWidget;

namespace kolvar {

// Converts the source program at `path` (zero-terminated, in the file-system encoding) with
// the four conversion options; nonzero on success, 0 on failure. A batch calls it from a
// worker thread, one call after another.
using ConvertFunction = std::function<int(const char *path, int elastic_to_machine, int systems,
                                          int no_board, int keep_press_line)>;

// Converts one file of a batch and gives back what the converter returned and every line it
// printed for that file alone; called from several worker threads at once.
using BatchConvertFunction =
    std::function<core::Converted(const QString &path, const core::ConvertArguments &arguments)>;

// Asks the operator for one or more source programs, offering `filters` (one toolkit filter
// each, the first selected) and starting in `folder` (empty: wherever the chooser likes).
// Returns the chosen full paths, or nothing when cancelled.
using ChooseFilesFunction =
    std::function<QStringList(QWidget *parent, const QStringList &filters, const QString &folder)>;

// A text of the dialog's table (UTF-8) as the toolkit's string.
QString ui_text(std::string_view text);

struct Message {
    enum class Kind { Information, Warning, Error };
    Kind kind = Kind::Information;
    QString caption;
    QString text;
    // Shown on request below the text; empty for none.
    QString details;
    // When set, the box offers the preview of the new pair, which this opens over `parent`.
    std::function<void(QWidget *parent)> preview;
};

// A result box's contents in the toolkit's strings.
Message to_message(const core::Report &report);

// Shows `message` modally over `parent` with a single OK button.
using ReportFunction = std::function<void(QWidget *parent, const Message &message)>;

// The toolkit's own (not the desktop's) open-file chooser, so that it speaks the program's
// language wherever it runs, for one or more existing files.
QStringList choose_source_files(QWidget *parent, const QStringList &filters, const QString &folder);

// The toolkit's message box, with the information, warning or error icon.
void show_message_box(QWidget *parent, const Message &message);

// The language the dialog speaks: the one saved from the About box, else English when the
// user's first interface language is English, else Chinese. KOLVAR_LANGUAGE ("zh" or "en")
// in the environment overrides both.
core::Language choose_language();
// Saves the language for the next start (the user's settings, "Kolvar/Kolvar", key "language").
void save_language(core::Language language);

// Installs the toolkit's own texts (standard buttons, the file chooser) in the dialog's
// language into `app`, from the toolkit's translations folder, and makes that language's
// locale the default, so that the chooser's dates, sizes and types read in it whatever the
// system's locale is. False when the translations are not installed; the toolkit then speaks
// English.
bool install_toolkit_translations(QCoreApplication *app);

// The locale of the dialog's language: Chinese (China) or English (United Kingdom).
QLocale dialog_locale();

}  // namespace kolvar
