/*
 * Connects the dialog to Qt and the user's settings: it turns core texts and reports into Qt
 * strings, runs the file chooser and the result box, and keeps the interface language. The
 * language comes from the environment, the saved setting or the system. The locale and the
 * translator both follow core::language(), so that has to be set before either is asked for. The
 * chooser and the result box are modal and block their caller until they close.
 */
#include "dialog_services.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTranslator>
#include <QTreeView>

namespace kolvar {

// The length is passed along because a string_view need not end in a zero byte.
QString ui_text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Leaves `preview` unset; the caller adds it once there is a converted pair to show.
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

namespace {

// The chooser's file list with its sizes and dates written in the dialog's locale: the toolkit
// writes them in the system's, whatever the program speaks.
class LocaleFileColumns : public QIdentityProxyModel {
  public:
    using QIdentityProxyModel::QIdentityProxyModel;
    // In QFileSystemModel column 1 is the size and column 3 the modification date. Other columns,
    // other roles and any other source model fall through to the unchanged data.
    QVariant data(const QModelIndex &index, int role) const override {
        const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
        if (role == Qt::DisplayRole && files && (index.column() == 1 || index.column() == 3)) {
            // The file model understands only its own indexes, so the proxy's index is mapped back
            // first.
            const QModelIndex source = mapToSource(index);
            const QLocale locale = dialog_locale();
            if (index.column() == 3) {
                return locale.toString(files->lastModified(source), QLocale::ShortFormat);
            }
            if (files->isDir(source)) {
                return QString();
            }
            // Sizes use binary units with two decimals: 1536 bytes reads 1.50 KiB in English.
            return locale.formattedDataSize(files->size(source));
        }
        return QIdentityProxyModel::data(index, role);
    }
};

}  // namespace

QStringList choose_source_files(QWidget *parent, const QStringList &filters,
                                const QString &folder) {
    QFileDialog chooser(parent);
    chooser.setLocale(dialog_locale());
    chooser.setProxyModel(new LocaleFileColumns(&chooser));
    chooser.setObjectName(QStringLiteral("sourceChooser"));
    chooser.setOption(QFileDialog::DontUseNativeDialog);
    chooser.setAcceptMode(QFileDialog::AcceptOpen);
    chooser.setFileMode(QFileDialog::ExistingFiles);
    chooser.setNameFilters(filters);
    if (!folder.isEmpty()) {
        chooser.setDirectory(folder);
    }
    // Wide enough columns for the size and the date in either language.
    if (auto *list = chooser.findChild<QTreeView *>(QStringLiteral("treeView"))) {
        // The view is found by an object name internal to Qt; if it is missing, the columns simply
        // keep their default widths.
        list->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
        list->header()->setSectionResizeMode(3, QHeaderView::ResizeToContents);
    }
    // Cancelling gives an empty list, which the dialog's browse() takes as no change.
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
    // Stays null when the message carries no preview, which the test after exec() relies on.
    QPushButton *preview = nullptr;
    if (message.preview) {
        preview = box.addButton(ui_text(core::text::kPreviewButton), QMessageBox::ActionRole);
        preview->setObjectName(QStringLiteral("previewButton"));
    }
    box.exec();
    // The null check matters: a box closed without a clicked button would otherwise match a null
    // `preview` and call an empty function, which throws. The preview opens over `parent` because
    // the box is destroyed on return.
    if (preview && box.clickedButton() == preview) {
        message.preview(parent);
    }
}

namespace {
const char kSettingsKey[] = "language";

QSettings user_settings() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Kolvar"),
                     QStringLiteral("Kolvar"));
}
}  // namespace

core::Language choose_language() {
    // An unset variable and an empty one both read as empty, so either moves on to the saved
    // setting.
    const QByteArray forced = qgetenv("KOLVAR_LANGUAGE");
    if (!forced.isEmpty()) {
        return core::language_from_name(forced.toStdString());
    }
    const QString saved = user_settings().value(QLatin1String(kSettingsKey)).toString();
    if (!saved.isEmpty()) {
        return core::language_from_name(saved.toStdString());
    }
    // The list is in order of preference and only its first entry counts: with de-DE before en-GB,
    // de-DE alone is looked up.
    const QStringList ui = QLocale::system().uiLanguages();
    return ui.isEmpty() ? core::Language::kChinese
                        : core::language_from_name(ui.first().toStdString());
}

// Changes the stored setting only; core::language() stays as it is. The temporary QSettings writes
// its change out when it is destroyed at the end of the statement.
void save_language(core::Language language) {
    user_settings().setValue(QLatin1String(kSettingsKey), language == core::Language::kEnglish
                                                              ? QStringLiteral("en")
                                                              : QStringLiteral("zh"));
}

QLocale dialog_locale() {
    return core::language() == core::Language::kEnglish
               ? QLocale(QLocale::English, QLocale::UnitedKingdom)
               : QLocale(QLocale::Chinese, QLocale::China);
}

bool install_toolkit_translations(QCoreApplication *app) {
    // The program's own language, whatever the desktop's language is.
    QLocale::setDefault(dialog_locale());
    // Installing a translator does not hand over ownership, so `app` is its parent and keeps it
    // alive while it is in use.
    auto *translator = new QTranslator(app);
    const QString name = core::language() == core::Language::kEnglish
                             ? QStringLiteral("qtbase_en")
                             : QStringLiteral("qtbase_zh_CN");
    // The default locale set above stays in force even when loading fails.
    if (!translator->load(name, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

}  // namespace kolvar
