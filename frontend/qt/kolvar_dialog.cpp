#include "kolvar_dialog.h"

#include <cstdio>
#include <string>
#include <utility>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>

#include "about_dialog.h"
#include "core/conversion_request.h"
#include "dialog_layout.h"
#include "output_capture.h"
#include "program_icon.h"

namespace kolvar {

KolvarDialog::KolvarDialog(ConvertFunction convert, ChooseFileFunction choose_file,
                           ReportFunction report, QWidget *parent)
    : QDialog(parent),
      convert_(std::move(convert)),
      choose_file_(std::move(choose_file)),
      report_(std::move(report)),
      icon_(program_icon()) {
    setObjectName(QStringLiteral("kolvarDialog"));
    setWindowTitle(QStringLiteral("Kolvar"));
    // A normal top-level window rather than a dialog-type one, so that window managers give it
    // a task-bar entry and a minimise button.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowIcon(icon_);
    setFont(dialog_font());
    build_controls();
    build_window_menu();
    convert_button_->setFocus();
}

void KolvarDialog::build_controls() {
    const DialogUnits du(font());

    convert_button_ = new QPushButton(QStringLiteral("转换"), this);
    convert_button_->setObjectName(QStringLiteral("convertButton"));
    convert_button_->setGeometry(du.rect(159, 166, 50, 14));
    convert_button_->setDefault(true);

    auto *prompt = new QLabel(QStringLiteral("请选择Tarvo花样"), this);
    prompt->setObjectName(QStringLiteral("sourcePromptLabel"));
    prompt->setGeometry(du.rect(27, 17, 174, 10));

    path_edit_ = new QLineEdit(this);
    path_edit_->setObjectName(QStringLiteral("sourcePathEdit"));
    path_edit_->setGeometry(du.rect(27, 36, 206, 14));

    browse_button_ = new QPushButton(QStringLiteral("浏览"), this);
    browse_button_->setObjectName(QStringLiteral("browseButton"));
    browse_button_->setGeometry(du.rect(245, 36, 50, 14));
    // Only the convert button answers Enter, wherever the focus is.
    browse_button_->setAutoDefault(false);

    auto *other = new QGroupBox(QStringLiteral("其他"), this);
    other->setObjectName(QStringLiteral("otherGroup"));
    other->setGeometry(du.rect(27, 122, 307, 37));
    // Controls inside a group box are placed relative to it.
    const auto in_other = [&](int x, int y, int w, int h) {
        return du.rect(x, y, w, h).translated(-other->x(), -other->y());
    };

    elastic_check_ = new QCheckBox(QStringLiteral("橡筋方式留给机器处理"), other);
    elastic_check_->setObjectName(QStringLiteral("elasticToMachineCheck"));
    elastic_check_->setGeometry(in_other(44, 140, 96, 10));

    single_system_check_ = new QCheckBox(QStringLiteral("单系统"), other);
    single_system_check_->setObjectName(QStringLiteral("singleSystemCheck"));
    single_system_check_->setGeometry(in_other(158, 140, 40, 10));

    auto *press_line = new QGroupBox(QStringLiteral("起底压线方式"), this);
    press_line->setObjectName(QStringLiteral("pressLineGroup"));
    press_line->setGeometry(du.rect(27, 65, 308, 40));
    const auto in_press_line = [&](int x, int y, int w, int h) {
        return du.rect(x, y, w, h).translated(-press_line->x(), -press_line->y());
    };

    // The three radio buttons share the group box, so selecting one clears the other two.
    replace_radio_ = new QRadioButton(QStringLiteral("替换起底压线模式"), press_line);
    replace_radio_->setObjectName(QStringLiteral("replacePressLineRadio"));
    replace_radio_->setGeometry(in_press_line(130, 83, 80, 10));

    keep_radio_ = new QRadioButton(QStringLiteral("保留起底压线模式"), press_line);
    keep_radio_->setObjectName(QStringLiteral("keepPressLineRadio"));
    keep_radio_->setGeometry(in_press_line(241, 83, 80, 10));

    no_board_radio_ = new QRadioButton(QStringLiteral("无起底板"), press_line);
    no_board_radio_->setObjectName(QStringLiteral("noBoardRadio"));
    no_board_radio_->setGeometry(in_press_line(38, 83, 48, 10));

    // The grid was drawn for a bitmap Song face; a scalable CJK face with the style's
    // indicator needs a little more room. Let these controls grow to what they need, around
    // their centre line vertically and to the right, where the grid leaves space.
    for (QWidget *w :
         std::initializer_list<QWidget *>{prompt, elastic_check_, single_system_check_,
                                          replace_radio_, keep_radio_, no_board_radio_}) {
        const QSize need = w->sizeHint();
        const int height = qMax(w->height(), need.height());
        w->setGeometry(w->x(), w->y() - (height - w->height()) / 2, qMax(w->width(), need.width()),
                       height);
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

    setFixedSize(du.size(360, 201));
}

void KolvarDialog::build_window_menu() {
    // The window manager owns the title-bar menu here, so the dialog's own window menu opens
    // on a right click: the window commands, a separator, then the About entry.
    window_menu_ = new QMenu(this);
    window_menu_->setObjectName(QStringLiteral("windowMenu"));

    QAction *minimise = window_menu_->addAction(QStringLiteral("最小化(&N)"));
    minimise->setObjectName(QStringLiteral("minimiseAction"));
    connect(minimise, &QAction::triggered, this, &QWidget::showMinimized);

    QAction *close = window_menu_->addAction(QStringLiteral("关闭(&C)"));
    close->setObjectName(QStringLiteral("closeAction"));
    connect(close, &QAction::triggered, this, &QDialog::reject);

    window_menu_->addSeparator();

    QAction *about = window_menu_->addAction(QStringLiteral("About Kolvar(&A)..."));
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

void KolvarDialog::browse() {
    const std::optional<QString> chosen = choose_file_(this, QString::fromLatin1(kSourceFilter));
    if (chosen) {
        path_edit_->setText(*chosen);
    }
}

void KolvarDialog::request_conversion() {
    if (path_edit_->text().isEmpty()) {
        return;
    }
    // Run from the event loop, once the button has finished its click.
    QMetaObject::invokeMethod(this, &KolvarDialog::run_conversion, Qt::QueuedConnection);
}

void KolvarDialog::run_conversion() {
    // The path and the options are read now, not when the conversion was requested.
    const QByteArray path = QFile::encodeName(path_edit_->text());
    core::Options options;
    options.elastic_to_machine = elastic_check_->isChecked();
    options.single_system = single_system_check_->isChecked();
    options.press_line = no_board_radio_->isChecked() ? core::PressLine::NoBoard
                         : keep_radio_->isChecked()   ? core::PressLine::Keep
                                                      : core::PressLine::Replace;
    const core::ConvertArguments a = core::convert_arguments(options);

    QApplication::setOverrideCursor(Qt::WaitCursor);
    OutputCapture capture;
    const int result =
        convert_(path.constData(), a.elastic_to_machine, a.systems, a.no_board, a.keep_press_line);
    const std::string diagnostics = capture.finish();
    QApplication::restoreOverrideCursor();

    // The diagnostics still reach the terminal the program was started from.
    std::fwrite(diagnostics.data(), 1, diagnostics.size(), stdout);
    std::fflush(stdout);

    Message message;
    if (result != 0) {
        message = {Message::Kind::Information, QStringLiteral("成功"), QStringLiteral("转换成功"),
                   QString()};
    } else {
        message = {Message::Kind::Error, QStringLiteral("失败"), QStringLiteral("转换失败"),
                   QString::fromLocal8Bit(diagnostics).trimmed()};
    }
    report_(this, message);
}

void KolvarDialog::show_about() {
    AboutDialog about(icon_, this);
    about.exec();
}

}  // namespace kolvar
