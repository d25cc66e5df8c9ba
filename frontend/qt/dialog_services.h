// What the Kolvar dialog needs from the outside world: the converter, the file chooser and the
// message boxes. The program wires in the library and the toolkit's dialogs; tests wire in fakes.
#pragma once

#include <functional>
#include <optional>

#include <QString>

class QWidget;

namespace kolvar {

// Converts the source program at `path` (zero-terminated, in the file-system encoding) with
// the four conversion options; nonzero on success, 0 on failure.
using ConvertFunction = std::function<int(const char *path, int elastic_to_machine, int systems,
                                          int no_board, int keep_press_line)>;

// Asks the operator for a source program to open, offering the files that match `filter`
// (toolkit filter syntax). Returns the chosen full path, or nothing when cancelled.
using ChooseFileFunction =
    std::function<std::optional<QString>(QWidget *parent, const QString &filter)>;

struct Message {
    enum class Kind { Information, Error };
    Kind kind = Kind::Information;
    QString caption;
    QString text;
    // Shown on request below the text; empty for none.
    QString details;
};

// Shows `message` modally over `parent` with a single OK button.
using ReportFunction = std::function<void(QWidget *parent, const Message &message)>;

// The toolkit's open-file chooser.
std::optional<QString> choose_source_file(QWidget *parent, const QString &filter);

// The toolkit's message box, with the information or the error icon.
void show_message_box(QWidget *parent, const Message &message);

}  // namespace kolvar
