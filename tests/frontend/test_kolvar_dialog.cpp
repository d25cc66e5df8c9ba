// The Kolvar dialog with a fake converter, file chooser and message boxes: controls and
// defaults, the arguments each option setting gives, browsing, the conversion request and the
// result, and the About box. Runs on the offscreen platform.
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>

#include "about_dialog.h"
#include "kolvar_dialog.h"
#include "library_loader.h"
#include "output_capture.h"
#include "support/source_builder.h"
#include "tarvo.h"

using kolvar::KolvarDialog;
using kolvar::Message;

namespace {

struct ConvertCall {
    std::string path;
    int elastic_to_machine;
    int systems;
    int no_board;
    int keep_press_line;
};

// Stands in for the library, the file chooser and the message boxes, recording every call.
struct Fakes {
    int result = 1;
    std::string printed;  // what the converter writes to standard output
    std::vector<ConvertCall> calls;

    std::optional<QString> chosen;
    std::vector<QString> chooser_filters;

    std::vector<Message> messages;

    std::unique_ptr<KolvarDialog> make_dialog() {
        return make_dialog([this](const char *path, int e, int s, int n, int k) {
            calls.push_back({path, e, s, n, k});
            std::fwrite(printed.data(), 1, printed.size(), stdout);
            return result;
        });
    }

    std::unique_ptr<KolvarDialog> make_dialog(kolvar::ConvertFunction convert) {
        auto dialog = std::make_unique<KolvarDialog>(
            std::move(convert),
            [this](QWidget *, const QString &filter) {
                chooser_filters.push_back(filter);
                return chosen;
            },
            [this](QWidget *, const Message &m) { messages.push_back(m); });
        dialog->show();
        return dialog;
    }
};

template <typename T>
T *child(QWidget *parent, const char *name) {
    return parent->findChild<T *>(QString::fromLatin1(name));
}

// Watches for the next modal dialog, hands it to `inspect` and closes it, so that a test can
// go on past the dialog's own modal loop.
class ModalWatcher {
  public:
    explicit ModalWatcher(std::function<void(QDialog *)> inspect) : inspect_(std::move(inspect)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!dialog || dialog == ignored_) {
                return;
            }
            timer_.stop();
            seen_ = true;
            inspect_(dialog);
            dialog->done(QDialog::Accepted);
        });
        ignored_ = QApplication::activeModalWidget();
        timer_.start(10);
    }
    bool seen() const { return seen_; }

  private:
    std::function<void(QDialog *)> inspect_;
    QTimer timer_;
    QWidget *ignored_ = nullptr;
    bool seen_ = false;
};

struct AboutSeen {
    QString caption, version, ownership, ok_text;
    bool ok_default = false;
    bool has_icon = false;
};

AboutSeen inspect_about(QDialog *d) {
    AboutSeen s;
    s.caption = d->windowTitle();
    s.version = child<QLabel>(d, "aboutVersionLabel")->text();
    s.ownership = child<QLabel>(d, "aboutOwnershipLabel")->text();
    auto *ok = child<QPushButton>(d, "aboutOkButton");
    s.ok_text = ok->text();
    s.ok_default = ok->isDefault();
    s.has_icon = !child<QLabel>(d, "aboutIconLabel")->pixmap().isNull();
    return s;
}

void verify_about(const AboutSeen &s) {
    QCOMPARE(s.caption, QStringLiteral("关于 Kolvar"));
    QCOMPARE(s.version, QStringLiteral("Kolvar 1.70版"));
    QVERIFY(!s.ownership.isEmpty());
    QCOMPARE(s.ok_text, QStringLiteral("确定"));
    QVERIFY(s.ok_default);
    QVERIFY(s.has_icon);
}

// No text is cut off, every control lies inside its parent and none covers another.
void verify_layout(QWidget *dialog) {
    QList<QWidget *> controls;
    for (QWidget *w : dialog->findChildren<QWidget *>()) {
        if (!w->objectName().isEmpty() && !qobject_cast<QMenu *>(w)) {
            controls << w;
        }
    }
    for (QWidget *w : controls) {
        QVERIFY2(w->parentWidget()->rect().contains(w->geometry()), qPrintable(w->objectName()));
        for (QWidget *other : controls) {
            if (other != w && other->parentWidget() == w->parentWidget()) {
                QVERIFY2(!w->geometry().intersects(other->geometry()),
                         qPrintable(w->objectName() + " / " + other->objectName()));
            }
        }
        if (auto *push = qobject_cast<QPushButton *>(w)) {
            // A push button's size hint has a style minimum; only its text must fit.
            QVERIFY2(push->fontMetrics().horizontalAdvance(push->text()) < push->width(),
                     qPrintable(w->objectName()));
        } else if (qobject_cast<QAbstractButton *>(w) || qobject_cast<QLabel *>(w)) {
            QVERIFY2(w->sizeHint().width() <= w->width(), qPrintable(w->objectName()));
        }
    }
}

}  // namespace

class KolvarDialogTest : public QObject {
    Q_OBJECT

  private slots:
    void start_up_state();
    void controls_fit_their_text();
    void options_give_arguments_data();
    void options_give_arguments();
    void empty_path_makes_no_call();
    void typed_path_converts_on_enter_and_again();
    void browse_sets_or_keeps_path();
    void result_message_data();
    void result_message();
    void diagnostics_captured_however_long();
    void message_box_shows_message_data();
    void message_box_shows_message();
    void about_from_window_menu();
    void about_from_f1();
    void library_failure_shows_its_diagnostics();
    void library_is_bound_by_name_or_its_absence_told();
};

void KolvarDialogTest::start_up_state() {
    Fakes f;
    auto d = f.make_dialog();

    QCOMPARE(d->windowTitle(), QStringLiteral("Kolvar"));
    QVERIFY(d->windowFlags() & Qt::WindowMinimizeButtonHint);
    const QList<QSize> icon_sizes = d->windowIcon().availableSizes();
    QVERIFY(icon_sizes.contains(QSize(32, 32)));
    QVERIFY(icon_sizes.contains(QSize(16, 16)));

    QCOMPARE(child<QLabel>(d.get(), "sourcePromptLabel")->text(),
             QStringLiteral("请选择Tarvo花样"));
    QVERIFY(child<QLineEdit>(d.get(), "sourcePathEdit")->text().isEmpty());
    QCOMPARE(child<QPushButton>(d.get(), "browseButton")->text(), QStringLiteral("浏览"));
    auto *convert = child<QPushButton>(d.get(), "convertButton");
    QCOMPARE(convert->text(), QStringLiteral("转换"));
    QVERIFY(convert->isDefault());

    // Each option with its text, its group box and its start-up state.
    const struct {
        const char *name;
        const char *text;
        const char *group;
        bool checked;
    } options[] = {
        {"elasticToMachineCheck", "橡筋方式留给机器处理", "otherGroup", true},
        {"singleSystemCheck", "单系统", "otherGroup", false},
        {"replacePressLineRadio", "替换起底压线模式", "pressLineGroup", true},
        {"keepPressLineRadio", "保留起底压线模式", "pressLineGroup", false},
        {"noBoardRadio", "无起底板", "pressLineGroup", false},
    };
    for (const auto &o : options) {
        auto *button = child<QAbstractButton>(d.get(), o.name);
        QVERIFY2(button, o.name);
        QCOMPARE(button->text(), QString::fromUtf8(o.text));
        QCOMPARE(button->isChecked(), o.checked);
        QCOMPARE(button->parentWidget()->objectName(), QString::fromLatin1(o.group));
    }
    QCOMPARE(child<QGroupBox>(d.get(), "otherGroup")->title(), QStringLiteral("其他"));
    QCOMPARE(child<QGroupBox>(d.get(), "pressLineGroup")->title(), QStringLiteral("起底压线方式"));

    // Tab order: the controls that take focus, in the order Tab visits them.
    QStringList order;
    QWidget *w = convert;
    do {
        if ((w->focusPolicy() & Qt::TabFocus) && !w->objectName().isEmpty()) {
            order << w->objectName();
        }
        w = w->nextInFocusChain();
    } while (w != convert);
    QCOMPARE(order, QStringList({"convertButton", "sourcePathEdit", "browseButton",
                                 "elasticToMachineCheck", "singleSystemCheck",
                                 "replacePressLineRadio", "keepPressLineRadio", "noBoardRadio"}));
}

void KolvarDialogTest::controls_fit_their_text() {
    Fakes f;
    auto d = f.make_dialog();

    // The dialog font shows Chinese, and the dialog keeps the 360 x 201 proportions.
    QVERIFY(QFontMetrics(d->font()).inFontUcs4(U'转'));
    QVERIFY(QFontMetrics(d->font()).inFontUcs4(U'橡'));
    QVERIFY(qAbs(d->width() * 201.0 / (d->height() * 360.0) - 1.0) < 0.02);

    verify_layout(d.get());
    verify_layout(std::make_unique<kolvar::AboutDialog>(d->windowIcon()).get());
}

void KolvarDialogTest::options_give_arguments_data() {
    QTest::addColumn<bool>("elastic");
    QTest::addColumn<bool>("single");
    QTest::addColumn<QString>("radio");
    QTest::addColumn<int>("elastic_to_machine");
    QTest::addColumn<int>("systems");
    QTest::addColumn<int>("no_board");
    QTest::addColumn<int>("keep_press_line");

    const QString replace = "replacePressLineRadio", keep = "keepPressLineRadio",
                  no_board = "noBoardRadio";
    QTest::newRow("start-up settings") << true << false << replace << 1 << 2 << 0 << 0;
    QTest::newRow("elastic not left to machine") << false << false << replace << 0 << 2 << 0 << 0;
    QTest::newRow("single system") << true << true << replace << 1 << 1 << 0 << 0;
    QTest::newRow("keep press line") << true << false << keep << 1 << 2 << 0 << 1;
    QTest::newRow("no board keeps press line") << true << false << no_board << 1 << 2 << 1 << 1;
    QTest::newRow("no board, single, no elastic") << false << true << no_board << 0 << 1 << 1 << 1;
    QTest::newRow("keep, single, no elastic") << false << true << keep << 0 << 1 << 0 << 1;
}

void KolvarDialogTest::options_give_arguments() {
    QFETCH(bool, elastic);
    QFETCH(bool, single);
    QFETCH(QString, radio);
    QFETCH(int, elastic_to_machine);
    QFETCH(int, systems);
    QFETCH(int, no_board);
    QFETCH(int, keep_press_line);

    Fakes f;
    auto d = f.make_dialog();
    child<QLineEdit>(d.get(), "sourcePathEdit")->setText("pullover.000");
    // Set the options the way the operator does, by clicking.
    auto set_check = [&](const char *name, bool on) {
        auto *box = child<QCheckBox>(d.get(), name);
        if (box->isChecked() != on) {
            QTest::mouseClick(box, Qt::LeftButton);
        }
    };
    set_check("elasticToMachineCheck", elastic);
    set_check("singleSystemCheck", single);
    QTest::mouseClick(d->findChild<QRadioButton *>(radio), Qt::LeftButton);
    // One radio button stays selected.
    int selected = 0;
    for (auto *r : d->findChildren<QRadioButton *>()) {
        selected += r->isChecked();
    }
    QCOMPARE(selected, 1);

    QTest::mouseClick(child<QPushButton>(d.get(), "convertButton"), Qt::LeftButton);
    QTRY_COMPARE(f.calls.size(), size_t{1});
    const ConvertCall &c = f.calls[0];
    QCOMPARE(c.path, std::string("pullover.000"));
    QCOMPARE(c.elastic_to_machine, elastic_to_machine);
    QCOMPARE(c.systems, systems);
    QCOMPARE(c.no_board, no_board);
    QCOMPARE(c.keep_press_line, keep_press_line);
}

void KolvarDialogTest::empty_path_makes_no_call() {
    Fakes f;
    auto d = f.make_dialog();
    QTest::mouseClick(child<QPushButton>(d.get(), "convertButton"), Qt::LeftButton);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QVERIFY(f.calls.empty());
    QVERIFY(f.messages.empty());
}

void KolvarDialogTest::typed_path_converts_on_enter_and_again() {
    Fakes f;
    auto d = f.make_dialog();
    QVERIFY(QTest::qWaitForWindowActive(d.get()));
    auto *edit = child<QLineEdit>(d.get(), "sourcePathEdit");
    edit->setFocus();
    const QString typed = QStringLiteral("样品/毛衣 1.000");
    // Typed one character at a time, as an input method delivers Chinese text.
    for (const QChar ch : typed) {
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
    QCOMPARE(edit->text(), typed);
    QTest::mouseClick(child<QCheckBox>(d.get(), "singleSystemCheck"), Qt::LeftButton);
    edit->setFocus();

    // Enter presses the default button; the conversion runs afterwards from the event loop.
    QTest::keyClick(edit, Qt::Key_Return);
    QVERIFY(f.calls.empty());
    QTRY_COMPARE(f.calls.size(), size_t{1});
    // The path reaches the converter as UTF-8 bytes.
    QCOMPARE(f.calls[0].path, typed.toUtf8().toStdString());
    QCOMPARE(f.messages.size(), size_t{1});

    // The options keep their values, so the next conversion gets the same arguments.
    QVERIFY(child<QCheckBox>(d.get(), "singleSystemCheck")->isChecked());
    QTest::mouseClick(child<QPushButton>(d.get(), "convertButton"), Qt::LeftButton);
    QTRY_COMPARE(f.calls.size(), size_t{2});
    QCOMPARE(f.calls[1].path, f.calls[0].path);
    QCOMPARE(f.calls[1].systems, 1);
    QCOMPARE(f.calls[1].elastic_to_machine, 1);
}

void KolvarDialogTest::browse_sets_or_keeps_path() {
    Fakes f;
    auto d = f.make_dialog();
    auto *edit = child<QLineEdit>(d.get(), "sourcePathEdit");
    auto *browse = child<QPushButton>(d.get(), "browseButton");
    edit->setText("typed.000");

    f.chosen = std::nullopt;  // the operator cancels
    QTest::mouseClick(browse, Qt::LeftButton);
    QCOMPARE(edit->text(), QStringLiteral("typed.000"));

    f.chosen = QStringLiteral("/花样/毛衣.000");
    QTest::mouseClick(browse, Qt::LeftButton);
    QCOMPARE(edit->text(), QStringLiteral("/花样/毛衣.000"));

    QCOMPARE(f.chooser_filters, std::vector<QString>(2, QStringLiteral("*.000 (*.000)")));
    QVERIFY(f.calls.empty());  // browsing never converts
}

void KolvarDialogTest::result_message_data() {
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("printed");
    QTest::addColumn<bool>("error");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("details");

    QTest::newRow("success") << 1 << "" << false << "成功"
                             << "转换成功"
                             << "";
    QTest::newRow("any nonzero is success") << -7 << "module = 2\n"
                                            << false << "成功"
                                            << "转换成功"
                                            << "";
    QTest::newRow("failure with diagnostics")
        << 0 << "error: cannot open x.000: No such file or directory\nopen file x.000 failed\n"
        << true << "失败"
        << "转换失败"
        << "error: cannot open x.000: No such file or directory\nopen file x.000 failed";
    QTest::newRow("failure, silent") << 0 << "" << true << "失败"
                                     << "转换失败"
                                     << "";
}

void KolvarDialogTest::result_message() {
    QFETCH(int, result);
    QFETCH(QString, printed);
    QFETCH(bool, error);
    QFETCH(QString, caption);
    QFETCH(QString, text);
    QFETCH(QString, details);

    Fakes f;
    f.result = result;
    f.printed = printed.toStdString();
    auto d = f.make_dialog();
    child<QLineEdit>(d.get(), "sourcePathEdit")->setText("x.000");
    kolvar::OutputCapture terminal;
    QTest::mouseClick(child<QPushButton>(d.get(), "convertButton"), Qt::LeftButton);
    QTRY_COMPARE(f.messages.size(), size_t{1});
    QCOMPARE(terminal.finish(), f.printed);
    const Message &m = f.messages[0];
    QCOMPARE(m.kind == Message::Kind::Error, error);
    QCOMPARE(m.caption, caption);
    QCOMPARE(m.text, text);
    QCOMPARE(m.details, details);
}

void KolvarDialogTest::diagnostics_captured_however_long() {
    // Far more than a pipe holds, written both through stdio and straight to the descriptor.
    std::string lines;
    for (int i = 0; lines.size() < 300000; ++i) {
        lines += "module = " + std::to_string(i) + "\n";
    }
    Fakes f;
    auto d = f.make_dialog([&](const char *, int, int, int, int) {
        std::fputs(lines.c_str(), stdout);
        std::fflush(stdout);
        const char tail[] = "convert to pat failed\n";
        if (::write(STDOUT_FILENO, tail, sizeof tail - 1) < 0) {
            return 1;
        }
        std::fputs("left in the buffer\n", stdout);
        return 0;
    });
    child<QLineEdit>(d.get(), "sourcePathEdit")->setText("x.000");

    // An outer capture stands for the terminal: the lines must still reach it.
    kolvar::OutputCapture terminal;
    QTest::mouseClick(child<QPushButton>(d.get(), "convertButton"), Qt::LeftButton);
    QTRY_COMPARE(f.messages.size(), size_t{1});
    const std::string echoed = terminal.finish();

    const std::string all = lines + "convert to pat failed\nleft in the buffer\n";
    QCOMPARE(f.messages[0].details.toStdString() + "\n", all);
    QCOMPARE(echoed, all);
}

void KolvarDialogTest::message_box_shows_message_data() {
    QTest::addColumn<bool>("error");
    QTest::addColumn<QString>("details");
    QTest::newRow("information") << false << "";
    QTest::newRow("error with details") << true << "convert to cnt failed";
}

void KolvarDialogTest::message_box_shows_message() {
    QFETCH(bool, error);
    QFETCH(QString, details);
    const Message m{error ? Message::Kind::Error : Message::Kind::Information,
                    error ? "失败" : "成功", error ? "转换失败" : "转换成功", details};

    struct {
        QMessageBox::Icon icon;
        QString caption, text, details;
        QMessageBox::StandardButtons buttons;
    } seen{};
    ModalWatcher watcher([&](QDialog *dialog) {
        auto *box = qobject_cast<QMessageBox *>(dialog);
        QVERIFY(box);
        seen = {box->icon(), box->windowTitle(), box->text(), box->detailedText(),
                box->standardButtons()};
    });
    kolvar::show_message_box(nullptr, m);

    QVERIFY(watcher.seen());
    QCOMPARE(seen.icon, error ? QMessageBox::Critical : QMessageBox::Information);
    QCOMPARE(seen.caption, m.caption);
    QCOMPARE(seen.text, m.text);
    QCOMPARE(seen.details, details);
    QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

void KolvarDialogTest::about_from_window_menu() {
    Fakes f;
    auto d = f.make_dialog();
    QVERIFY(QTest::qWaitForWindowExposed(d.get()));

    const QPoint at(d->width() / 2, d->height() / 3);
    QContextMenuEvent right_click(QContextMenuEvent::Mouse, at, d->mapToGlobal(at));
    QApplication::sendEvent(d.get(), &right_click);
    auto *menu = child<QMenu>(d.get(), "windowMenu");
    QTRY_VERIFY(menu->isVisible());

    const QList<QAction *> actions = menu->actions();
    QVERIFY(actions.size() >= 2);
    QAction *about = actions.last();
    QCOMPARE(about->text(), QStringLiteral("About Kolvar(&A)..."));
    QVERIFY(actions[actions.size() - 2]->isSeparator());

    AboutSeen seen;
    ModalWatcher watcher([&](QDialog *dialog) { seen = inspect_about(dialog); });
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(about).center());
    QTRY_VERIFY(watcher.seen());
    verify_about(seen);
}

void KolvarDialogTest::about_from_f1() {
    Fakes f;
    auto d = f.make_dialog();
    QVERIFY(QTest::qWaitForWindowActive(d.get()));

    AboutSeen seen;
    ModalWatcher watcher([&](QDialog *dialog) { seen = inspect_about(dialog); });
    QTest::keyClick(child<QLineEdit>(d.get(), "sourcePathEdit"), Qt::Key_F1);
    QTRY_VERIFY(watcher.seen());
    verify_about(seen);
    QVERIFY(f.calls.empty());
}

void KolvarDialogTest::library_failure_shows_its_diagnostics() {
    // The real library, on a program that is not there.
    tarvo::testing::TempDir dir;
    Fakes f;
    auto d = f.make_dialog(&VcExecConvert);
    const QString missing = QString::fromStdString(dir.file("缺少.000"));
    child<QLineEdit>(d.get(), "sourcePathEdit")->setText(missing);

    kolvar::OutputCapture terminal;  // keeps the test log clean
    QTest::mouseClick(child<QPushButton>(d.get(), "convertButton"), Qt::LeftButton);
    QTRY_COMPARE(f.messages.size(), size_t{1});
    terminal.finish();

    const Message &m = f.messages[0];
    QCOMPARE(m.kind, Message::Kind::Error);
    QCOMPARE(m.text, QStringLiteral("转换失败"));
    QVERIFY2(m.details.contains(missing), qPrintable(m.details));
}

void KolvarDialogTest::library_is_bound_by_name_or_its_absence_told() {
    const kolvar::LoadedLibrary missing = kolvar::load_conversion_library("libtarvo-missing.so.1");
    QVERIFY(!missing.convert);
    QVERIFY2(missing.error.contains(QStringLiteral("libtarvo-missing.so.1")),
             qPrintable(missing.error));

    const kolvar::LoadedLibrary real = kolvar::load_conversion_library(KOLVAR_TARVO_LIBRARY);
    QVERIFY2(real.convert, qPrintable(real.error));
    QCOMPARE(real.convert(nullptr, 1, 2, 0, 0), 0);  // the library's own "no input file" case
}

QTEST_MAIN(KolvarDialogTest)
#include "test_kolvar_dialog.moc"
