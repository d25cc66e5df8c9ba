#include "kolvar_dialog.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QThread>
#include <QUrl>

#include "about_dialog.h"
#include "core/conversion_request.h"
#include "core/pair_preview.h"
#include "core/path_cleaning.h"
#include "core/texts.h"
#include "dialog_layout.h"
#include "output_capture.h"
#include "preview_window.h"
#include "program_icon.h"

namespace kolvar {

namespace {

// The dialog's height in dialog units without and with the file list below the options.
constexpr int kHeight = 201;
constexpr int kHeightWithList = 277;

// What the converter printed, as UTF-8 (it prints in the file-system encoding).
std::string printed_as_utf8(const std::string &printed) {
    return QString::fromLocal8Bit(printed).toStdString();
}

// The diagnostics still reach the terminal the program was started from.
void echo(const std::string &printed) {
    std::fwrite(printed.data(), 1, printed.size(), stdout);
    std::fflush(stdout);
}

}  // namespace

QStringList source_filters() {
    using namespace core::text;
    return {QStringLiteral("%1 (%2)").arg(ui_text(kTarvoFilterName), ui_text(kTarvoFilterPattern)),
            QStringLiteral("%1 (%2)").arg(ui_text(kAllFilesFilterName),
                                          ui_text(kAllFilesFilterPattern))};
}

KolvarDialog::KolvarDialog(ConvertFunction convert, ChooseFilesFunction choose_files,
                           ReportFunction report, QWidget *parent)
    : QDialog(parent),
      convert_(std::move(convert)),
      choose_files_(std::move(choose_files)),
      report_(std::move(report)),
      icon_(program_icon()) {
    setObjectName(QStringLiteral("kolvarDialog"));
    setWindowTitle(ui_text(core::text::kWindowCaption));
    // A normal top-level window rather than a dialog-type one, so that window managers give it
    // a task-bar entry and a minimise button.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowIcon(icon_);
    setFont(dialog_font());
    setAcceptDrops(true);
    build_controls();
    build_window_menu();
    convert_button_->setFocus();
}

KolvarDialog::~KolvarDialog() {
    if (worker_) {
        stop_batch_ = true;
        worker_->wait();
        delete worker_;
    }
}

void KolvarDialog::build_controls() {
    using namespace core::text;
    const DialogUnits du(font());

    convert_button_ = new QPushButton(ui_text(kConvertButton), this);
    convert_button_->setObjectName(QStringLiteral("convertButton"));
    convert_button_->setGeometry(du.rect(159, 166, 50, 14));
    convert_button_->setDefault(true);

    auto *prompt = new QLabel(ui_text(kSourcePrompt), this);
    prompt->setObjectName(QStringLiteral("sourcePromptLabel"));
    prompt->setGeometry(du.rect(27, 17, 174, 10));

    path_edit_ = new QLineEdit(this);
    path_edit_->setObjectName(QStringLiteral("sourcePathEdit"));
    path_edit_->setGeometry(du.rect(27, 36, 206, 14));

    // Right under the field: what is wrong with the path, when something is.
    path_message_ = new QLabel(this);
    path_message_->setObjectName(QStringLiteral("pathMessage"));
    path_message_->setGeometry(du.rect(27, 51, 307, 10));
    QPalette warning = path_message_->palette();
    warning.setColor(QPalette::WindowText, QColor(0xC0, 0x00, 0x00));
    path_message_->setPalette(warning);
    path_message_->hide();

    browse_button_ = new QPushButton(ui_text(kBrowseButton), this);
    browse_button_->setObjectName(QStringLiteral("browseButton"));
    browse_button_->setGeometry(du.rect(245, 36, 50, 14));
    // Only the convert button answers Enter, wherever the focus is.
    browse_button_->setAutoDefault(false);

    other_group_ = new QGroupBox(ui_text(kOtherGroup), this);
    other_group_->setObjectName(QStringLiteral("otherGroup"));
    other_group_->setGeometry(du.rect(27, 122, 307, 37));
    // Controls inside a group box are placed relative to it.
    const auto in_other = [&](int x, int y, int w, int h) {
        return du.rect(x, y, w, h).translated(-other_group_->x(), -other_group_->y());
    };

    elastic_check_ = new QCheckBox(ui_text(kElasticToMachine), other_group_);
    elastic_check_->setObjectName(QStringLiteral("elasticToMachineCheck"));
    elastic_check_->setGeometry(in_other(44, 140, 96, 10));

    single_system_check_ = new QCheckBox(ui_text(kSingleSystem), other_group_);
    single_system_check_->setObjectName(QStringLiteral("singleSystemCheck"));
    single_system_check_->setGeometry(in_other(158, 140, 40, 10));

    press_line_group_ = new QGroupBox(ui_text(kPressLineGroup), this);
    press_line_group_->setObjectName(QStringLiteral("pressLineGroup"));
    press_line_group_->setGeometry(du.rect(27, 65, 308, 40));
    const auto in_press_line = [&](int x, int y, int w, int h) {
        return du.rect(x, y, w, h).translated(-press_line_group_->x(), -press_line_group_->y());
    };

    // The three radio buttons share the group box, so selecting one clears the other two.
    replace_radio_ = new QRadioButton(ui_text(kReplacePressLine), press_line_group_);
    replace_radio_->setObjectName(QStringLiteral("replacePressLineRadio"));
    replace_radio_->setGeometry(in_press_line(130, 83, 80, 10));

    keep_radio_ = new QRadioButton(ui_text(kKeepPressLine), press_line_group_);
    keep_radio_->setObjectName(QStringLiteral("keepPressLineRadio"));
    keep_radio_->setGeometry(in_press_line(241, 83, 80, 10));

    no_board_radio_ = new QRadioButton(ui_text(kNoBoard), press_line_group_);
    no_board_radio_->setObjectName(QStringLiteral("noBoardRadio"));
    no_board_radio_->setGeometry(in_press_line(38, 83, 48, 10));

    // Below the convert button: what the dialog has to say between conversions.
    status_label_ = new QLabel(this);
    status_label_->setObjectName(QStringLiteral("statusLabel"));
    status_label_->setGeometry(du.rect(27, 185, 307, 10));

    // Shown only when two or more files are listed; the dialog grows downwards for them.
    file_list_ = new QListWidget(this);
    file_list_->setObjectName(QStringLiteral("fileList"));
    file_list_->setGeometry(du.rect(27, 201, 307, 54));
    file_list_->setFocusPolicy(Qt::NoFocus);
    file_list_->hide();

    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("batchProgress"));
    progress_->setGeometry(du.rect(27, 260, 307, 10));
    progress_->setFormat(QStringLiteral("%v / %m"));
    progress_->hide();

    // The grid was drawn for a bitmap Song face; a scalable CJK face with the style's
    // indicator needs a little more room. Let these controls grow to what they need, around
    // their centre line vertically and to the right, where the grid leaves space.
    for (QWidget *w : std::initializer_list<QWidget *>{prompt, elastic_check_, single_system_check_,
                                                       replace_radio_, keep_radio_, no_board_radio_,
                                                       status_label_}) {
        const QSize need = w->sizeHint();
        const int height = qMax(w->height(), need.height());
        w->setGeometry(w->x(), w->y() - (height - w->height()) / 2, qMax(w->width(), need.width()),
                       height);
    }

    // Side by side in a group, a control that grew pushes its right-hand neighbour along.
    for (auto [left, right] :
         {std::pair<QWidget *, QWidget *>{elastic_check_, single_system_check_},
          {no_board_radio_, replace_radio_},
          {replace_radio_, keep_radio_}}) {
        const int gap = du.x(4);
        if (left->geometry().right() + gap > right->x()) {
            right->move(left->geometry().right() + gap, right->y());
        }
    }

    setTabOrder(convert_button_, path_edit_);
    setTabOrder(path_edit_, browse_button_);
    setTabOrder(browse_button_, elastic_check_);
    setTabOrder(elastic_check_, single_system_check_);
    setTabOrder(single_system_check_, replace_radio_);
    setTabOrder(replace_radio_, keep_radio_);
    setTabOrder(keep_radio_, no_board_radio_);

    elastic_check_->setChecked(true);
    replace_radio_->setChecked(true);

    connect(browse_button_, &QPushButton::clicked, this, &KolvarDialog::browse);
    connect(convert_button_, &QPushButton::clicked, this, &KolvarDialog::request_conversion);
    // A path typed by hand replaces a listed batch.
    connect(path_edit_, &QLineEdit::textEdited, this, [this] {
        path_message_->hide();
        if (!batch_files_.isEmpty()) {
            batch_files_.clear();
            show_file_list(false);
        }
    });

    setFixedSize(du.size(360, kHeight));
}

void KolvarDialog::build_window_menu() {
    using namespace core::text;
    // The window manager owns the title-bar menu here, so the dialog's own window menu opens
    // on a right click: the window commands, a separator, then the About entry.
    window_menu_ = new QMenu(this);
    window_menu_->setObjectName(QStringLiteral("windowMenu"));

    QAction *minimise = window_menu_->addAction(ui_text(kMinimiseEntry));
    minimise->setObjectName(QStringLiteral("minimiseAction"));
    connect(minimise, &QAction::triggered, this, &QWidget::showMinimized);

    QAction *close = window_menu_->addAction(ui_text(kCloseEntry));
    close->setObjectName(QStringLiteral("closeAction"));
    connect(close, &QAction::triggered, this, &QDialog::reject);

    window_menu_->addSeparator();

    QAction *about = window_menu_->addAction(ui_text(kAboutEntry));
    about->setObjectName(QStringLiteral("aboutAction"));
    about->setShortcut(QKeySequence(Qt::Key_F1));
    about->setShortcutContext(Qt::WindowShortcut);
    connect(about, &QAction::triggered, this, &KolvarDialog::show_about);
    // Added to the dialog as well, so that F1 works while the menu is closed.
    addAction(about);
}

void KolvarDialog::contextMenuEvent(QContextMenuEvent *event) {
    window_menu_->popup(event->globalPos());
    event->accept();
}

void KolvarDialog::dragEnterEvent(QDragEnterEvent *event) {
    if (worker_ || !event->mimeData()->hasUrls()) {
        return;
    }
    for (const QUrl &url : event->mimeData()->urls()) {
        if (url.isLocalFile()) {
            event->acceptProposedAction();
            return;
        }
    }
}

void KolvarDialog::dropEvent(QDropEvent *event) {
    if (worker_) {
        return;
    }
    QStringList paths;
    for (const QUrl &url : event->mimeData()->urls()) {
        if (url.isLocalFile()) {
            paths << url.toLocalFile();
        }
    }
    if (!paths.isEmpty()) {
        set_files(paths);
        event->acceptProposedAction();
    }
}

void KolvarDialog::set_files(const QStringList &paths) {
    if (paths.isEmpty() || worker_) {
        return;
    }
    path_edit_->setText(paths.first());
    file_list_->clear();
    if (paths.size() == 1) {
        batch_files_.clear();
        show_file_list(false);
        status_label_->clear();
        return;
    }
    batch_files_ = paths;
    for (const QString &path : paths) {
        auto *item = new QListWidgetItem(QFileInfo(path).fileName(), file_list_);
        item->setToolTip(path);
    }
    progress_->setRange(0, static_cast<int>(paths.size()));
    progress_->setValue(0);
    status_label_->setText(QString::fromStdString(
        core::text::fill(core::text::kFilesListed, {std::to_string(paths.size())})));
    show_file_list(true);
}

void KolvarDialog::show_file_list(bool shown) {
    file_list_->setVisible(shown);
    progress_->setVisible(shown);
    if (!shown) {
        file_list_->clear();
        status_label_->clear();
    }
    setFixedSize(DialogUnits(font()).size(360, shown ? kHeightWithList : kHeight));
}

void KolvarDialog::browse() {
    const QStringList chosen = choose_files_(this, source_filters(), last_folder_);
    if (!chosen.isEmpty()) {
        set_files(chosen);
    }
}

core::ConvertArguments KolvarDialog::arguments() const {
    core::Options options;
    options.elastic_to_machine = elastic_check_->isChecked();
    options.single_system = single_system_check_->isChecked();
    options.press_line = no_board_radio_->isChecked() ? core::PressLine::NoBoard
                         : keep_radio_->isChecked()   ? core::PressLine::Keep
                                                      : core::PressLine::Replace;
    return core::convert_arguments(options);
}

void KolvarDialog::request_conversion() {
    if (worker_) {
        return;
    }
    if (!batch_files_.isEmpty()) {
        start_batch();
        return;
    }
    // The path the operator meant, shown as it will be converted.
    const QString cleaned =
        QString::fromStdString(core::clean_path(path_edit_->text().toStdString()));
    if (cleaned != path_edit_->text()) {
        path_edit_->setText(cleaned);
    }
    if (cleaned.isEmpty()) {
        path_edit_->setFocus();
        path_message_->setText(ui_text(core::text::kPathEmpty));
        path_message_->show();
        return;
    }
    path_message_->hide();
    status_label_->clear();
    // Run from the event loop, once the button has finished its click.
    QMetaObject::invokeMethod(this, &KolvarDialog::run_conversion, Qt::QueuedConnection);
}

void KolvarDialog::run_conversion() {
    // The path and the options are read now, not when the conversion was requested.
    const QString path = path_edit_->text();
    if (path.isEmpty()) {
        return;
    }
    const QByteArray encoded = QFile::encodeName(path);
    const core::ConvertArguments a = arguments();

    QApplication::setOverrideCursor(Qt::WaitCursor);
    OutputCapture capture;
    const int result = convert_(encoded.constData(), a.elastic_to_machine, a.systems, a.no_board,
                                a.keep_press_line);
    const std::string printed = capture.finish();
    QApplication::restoreOverrideCursor();
    echo(printed);

    last_folder_ = QFileInfo(path).absolutePath();
    const core::Outcome outcome =
        core::make_outcome(path.toStdString(), result, printed_as_utf8(printed));
    core::Report report = core::single_report(outcome);
    Message message;
    if (outcome.converted) {
        // The new pair, checked and drawn now, so that the box can say whether it is consistent.
        auto pair = std::make_shared<const core::PairPreview>(core::preview_pair(outcome.path));
        core::add_pair_check(report, *pair);
        message = to_message(report);
        message.preview = [pair](QWidget *parent) {
            auto *window = new PreviewWindow(*pair, parent);
            window->show();
        };
    } else {
        message = to_message(report);
    }
    report_(this, message);
}

void KolvarDialog::set_batch_converter(BatchConvertFunction convert, unsigned workers) {
    batch_convert_ = std::move(convert);
    batch_workers_ = std::max(1u, workers);
}

void KolvarDialog::start_batch() {
    const core::ConvertArguments a = arguments();
    outcomes_.clear();
    batch_printed_.clear();
    stop_batch_ = false;
    const int count = static_cast<int>(batch_files_.size());
    progress_->setRange(0, count);
    progress_->setValue(0);
    for (int i = 0; i < file_list_->count(); ++i) {
        file_list_->item(i)->setIcon(QIcon());
    }
    set_inputs_enabled(false);

    // The status names the file the progress waits for: the first one not converted yet.
    auto show_converting = [this, count](int i) {
        status_label_->setText(QString::fromStdString(core::text::fill(
            core::text::kConverting, {QFileInfo(batch_files_[i]).fileName().toStdString(),
                                      std::to_string(i + 1), std::to_string(count)})));
    };
    show_converting(0);

    // Each file converts through the batch converter, which captures its lines itself, or
    // else through the library in this process: capturing its output then redirects the
    // process's standard output, so the files go one at a time and nothing else prints until
    // the batch is over.
    BatchConvertFunction convert = batch_convert_;
    unsigned workers = batch_workers_;
    if (!convert) {
        workers = 1;
        convert = [library = convert_](const QString &path, const core::ConvertArguments &a) {
            const QByteArray encoded = QFile::encodeName(path);
            OutputCapture capture;
            core::Converted done;
            done.result = library(encoded.constData(), a.elastic_to_machine, a.systems, a.no_board,
                                  a.keep_press_line);
            done.printed = capture.finish();
            return done;
        };
    }
    // The workers run beside the window's thread, so that it keeps painting and shows the
    // progress; each result comes back to it in file order.
    worker_ = QThread::create([this, convert = std::move(convert), files = batch_files_, a, workers,
                               count, show_converting] {
        core::run_batch(
            static_cast<size_t>(count), workers,
            [&](size_t i) { return convert(files[static_cast<int>(i)], a); },
            [&](size_t i, core::Converted done) {
                const int index = static_cast<int>(i);
                QMetaObject::invokeMethod(
                    this,
                    [this, index, count, show_converting, done = std::move(done)] {
                        file_converted(index, done.result, done.printed);
                        if (index + 1 < count && worker_) {
                            show_converting(index + 1);
                        }
                    },
                    Qt::QueuedConnection);
            },
            stop_batch_);
    });
    // Queued behind the last file's result, which the worker posted before it ended.
    connect(worker_, &QThread::finished, this, &KolvarDialog::batch_finished, Qt::QueuedConnection);
    worker_->start();
}

void KolvarDialog::file_converted(int index, int result, const std::string &printed) {
    batch_printed_.push_back(printed);
    outcomes_.push_back(
        core::make_outcome(batch_files_[index].toStdString(), result, printed_as_utf8(printed)));
    const core::Outcome &outcome = outcomes_.back();
    QStyle::StandardPixmap mark = QStyle::SP_DialogApplyButton;
    if (!outcome.converted) {
        mark = QStyle::SP_MessageBoxCritical;
    } else if (!outcome.diagnostics.warnings.empty() ||
               core::preview_pair(outcome.path, 0).inconsistent()) {
        mark = QStyle::SP_MessageBoxWarning;
    }
    if (QListWidgetItem *item = file_list_->item(index)) {
        item->setIcon(style()->standardIcon(mark));
    }
    progress_->setValue(index + 1);
}

void KolvarDialog::batch_finished() {
    worker_->wait();
    delete worker_;
    worker_ = nullptr;

    // What the batch printed reaches the terminal now that nothing is captured any more.
    for (const std::string &printed : batch_printed_) {
        echo(printed);
    }
    batch_printed_.clear();
    const std::vector<core::Outcome> outcomes = std::move(outcomes_);
    outcomes_.clear();
    set_inputs_enabled(true);
    status_label_->clear();
    if (!batch_files_.isEmpty()) {
        last_folder_ = QFileInfo(batch_files_.last()).absolutePath();
    }
    report_(this, to_message(core::batch_report(outcomes)));
}

void KolvarDialog::set_inputs_enabled(bool enabled) {
    for (QWidget *w : std::initializer_list<QWidget *>{convert_button_, path_edit_, browse_button_,
                                                       other_group_, press_line_group_}) {
        w->setEnabled(enabled);
    }
    setAcceptDrops(enabled);
    if (enabled) {
        convert_button_->setFocus();
    }
}

void KolvarDialog::show_about() {
    AboutDialog about(icon_, this);
    about.exec();
}

}  // namespace kolvar
