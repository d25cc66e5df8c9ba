#include "dialog_services.h"

#include <QFileDialog>
#include <QMessageBox>

namespace kolvar {

std::optional<QString> choose_source_file(QWidget *parent, const QString &filter) {
    // No initial directory or file name: the chooser starts where the toolkit last left it.
    const QString path = QFileDialog::getOpenFileName(parent, QString(), QString(), filter);
    if (path.isEmpty()) {
        return std::nullopt;
    }
    return path;
}

void show_message_box(QWidget *parent, const Message &message) {
    const QMessageBox::Icon icon =
        message.kind == Message::Kind::Error ? QMessageBox::Critical : QMessageBox::Information;
    QMessageBox box(icon, message.caption, message.text, QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("resultBox"));
    if (!message.details.isEmpty()) {
        box.setDetailedText(message.details);
    }
    box.exec();
}

}  // namespace kolvar
