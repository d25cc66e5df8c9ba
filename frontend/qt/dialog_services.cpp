#include "dialog_services.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTranslator>

namespace kolvar {

Message to_message(const core::Report &report) {
    Message m;
    switch (report.kind) {
        case core::ReportKind::Information:
            m.kind = Message::Kind::Information;
            break;
        case core::ReportKind::Warning:
            m.kind = Message::Kind::Warning;
            break;
        case core::ReportKind::Error:
            m.kind = Message::Kind::Error;
            break;
    }
    m.caption = QString::fromStdString(report.caption);
    m.text = QString::fromStdString(report.text);
    m.details = QString::fromStdString(report.details);
    return m;
}

QStringList choose_source_files(QWidget *parent, const QStringList &filters,
                                const QString &folder) {
    QFileDialog chooser(parent);
    chooser.setObjectName(QStringLiteral("sourceChooser"));
    chooser.setOption(QFileDialog::DontUseNativeDialog);
    chooser.setAcceptMode(QFileDialog::AcceptOpen);
    chooser.setFileMode(QFileDialog::ExistingFiles);
    chooser.setNameFilters(filters);
    if (!folder.isEmpty()) {
        chooser.setDirectory(folder);
    }
    if (chooser.exec() != QDialog::Accepted) {
        return {};
    }
    return chooser.selectedFiles();
}

void show_message_box(QWidget *parent, const Message &message) {
    QMessageBox::Icon icon = QMessageBox::Information;
    if (message.kind == Message::Kind::Warning) {
        icon = QMessageBox::Warning;
    } else if (message.kind == Message::Kind::Error) {
        icon = QMessageBox::Critical;
    }
    QMessageBox box(icon, message.caption, message.text, QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("resultBox"));
    if (!message.details.isEmpty()) {
        box.setDetailedText(message.details);
    }
    box.exec();
}

bool install_toolkit_translations(QCoreApplication *app) {
    // The program's interface is Chinese whatever the desktop's language is.
    auto *translator = new QTranslator(app);
    if (!translator->load(QStringLiteral("qtbase_zh_CN"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

}  // namespace kolvar
