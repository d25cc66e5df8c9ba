// The Kolvar dialog with a fake converter, file chooser and message boxes: controls and
// defaults, the arguments each option setting gives, browsing, path cleaning, the conversion
// request and the result boxes, batches of dropped files, the toolkit's Chinese texts and the
// About box. Runs on the offscreen platform.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

#include <QAbstractButton>
#include <QAbstractProxyModel>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QStyle>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

#include "about_dialog.h"
#include "child_conversion.h"
#include "dialog_services.h"
#include "example_programs.h"
#include "kolvar_dialog.h"
#include "library_loader.h"
#include "output_capture.h"
#include "preview_window.h"
#include "support/sample_program.h"
#include "support/source_builder.h"
#include "tarvo.h"

using kolvar::KolvarDialog;
using kolvar::Message;

namespace {

// One recorded call of the converter. The lambda in make_dialog fills it by position from path, e,
// s, n and k, and the four numbers share one type, so a changed field order would still compile
// but mix up the options.
struct ConvertCall {
    // A copy, not the pointer that was passed: the tests compare the path after the call has
    // returned.
    std::string path;
    int elastic_to_machine;
    // 1 when the single-system box is ticked, 2 when it is not.
    int systems;
    // Selecting the no-board radio button sets both this and keep_press_line to 1; the keep radio
    // button sets keep_press_line alone.
    int no_board;
    int keep_press_line;
};

// Stands in for the library, the file chooser and the message boxes, recording every call.
struct Fakes {
    // Returned by the recording converter. Any value but 0 counts as success, so a test that
    // leaves this alone gets a success box.
    int result = 1;
    std::string printed;  // what the converter writes to standard output
    std::vector<ConvertCall> calls;

    QStringList chosen;  // empty: the operator cancels
    // One entry for each time the chooser opens, cancelled or not, so the length of this vector
    // also counts the openings.
    std::vector<QStringList> chooser_filters;
    std::vector<QString> chooser_folders;

    // Filled instead of opening a box, so no modal loop holds the test up. A growing size is the
    // sign the tests wait for to know that a conversion and its report are over.
    std::vector<Message> messages;

    // Makes a dialog whose converter records its arguments, prints `printed` and returns `result`.
    // Both are read when the conversion runs, not when the dialog is made. The lambdas keep
    // `this`, so a Fakes must outlive its dialog; the tests declare it first, so that it is
    // destroyed last.
    std::unique_ptr<KolvarDialog> make_dialog() {
        return make_dialog([this](const char *path, int e, int s, int n, int k) {
            calls.push_back({path, e, s, n, k});
            std::fwrite(printed.data(), 1, printed.size(), stdout);
            return result;
        });
    }

    // Takes a test's own converter, such as the real library or one that blocks. `calls` then
    // stays empty, because only the recording converter of the other overload adds to it; the
    // chooser and the message boxes are faked all the same.
    std::unique_ptr<KolvarDialog> make_dialog(kolvar::ConvertFunction convert) {
        auto dialog = std::make_unique<KolvarDialog>(
            std::move(convert),
            [this](QWidget *, const QStringList &filters, const QString &folder) {
                chooser_filters.push_back(filters);
                chooser_folders.push_back(folder);
                // Read at each opening, so a test can change `chosen` between two clicks on the
                // same dialog.
                return chosen;
            },
            [this](QWidget *, const Message &m) { messages.push_back(m); });
        // Shown at once, because the tests check isVisible(), which is false for every child of a
        // hidden window, and send clicks, keys and paints to it.
        dialog->show();
        return dialog;
    }
};

template <typename T>
T *child(QWidget *parent, const char *name) {
    // Searches all descendants, not only direct children, and gives null when none has both this
    // name and this type. Renaming a control in the dialog therefore means renaming it in these
    // tests too.
    return parent->findChild<T *>(QString::fromLatin1(name));
}

// Watches for the next modal dialog, hands it to `inspect` and closes it, so that a test can
// go on past the dialog's own modal loop.
class ModalWatcher {
  public:
    // Must be constructed before the call that opens the dialog, since that call does not return
    // until the dialog closes. The timer goes on firing inside the dialog's own event loop and
    // looks for a modal dialog every 10 ms.
    explicit ModalWatcher(std::function<void(QDialog *)> inspect) : inspect_(std::move(inspect)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            // Nothing is open yet, or only the modal widget that was already there when the
            // watcher was made. The timer keeps running and looks again 10 ms later.
            if (!dialog || dialog == ignored_) {
                return;
            }
            // Stopped before inspecting: an inspection may run the event loop itself, as the file
            // chooser test does while it waits for the folder, and a further tick would then
            // inspect the same dialog again.
            timer_.stop();
            seen_ = true;
            inspect_(dialog);
            // Reached even when a QVERIFY inside `inspect_` fails, since that returns from the
            // lambda alone. Without it the modal loop would go on and the test would hang.
            dialog->done(QDialog::Accepted);
        });
        // Noted before the timer starts, so that a dialog already open is not taken for the one
        // the test is about to open.
        ignored_ = QApplication::activeModalWidget();
        timer_.start(10);
    }
    // Tests check this after the dialog has closed. If no dialog came, `inspect_` never ran, and
    // its checks would be missing without a failure.
    bool seen() const { return seen_; }

  private:
    std::function<void(QDialog *)> inspect_;
    QTimer timer_;
    QWidget *ignored_ = nullptr;
    bool seen_ = false;
};

// What the About box showed, copied out while it was open, so that it can be compared after the
// box has closed.
struct AboutSeen {
    QString caption, version, ownership, ok_text;
    bool ok_default = false;
    bool has_icon = false;
};

// Only collects values and checks nothing. It runs inside the box's modal loop; the comparisons
// follow in verify_about once the loop has ended.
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

// Shared by the menu test and the F1 test, so both ways of opening the box must show the same
// contents. A failed check returns from this function only, but still marks the running test as
// failed.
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
        // Unnamed widgets are passed over, and so are menus, which are windows of their own with
        // their own position. isVisibleTo asks whether a widget would show if the dialog did, so a
        // dialog that was never shown, like the About box in controls_fit_their_text, can be
        // checked as well.
        if (!w->objectName().isEmpty() && !qobject_cast<QMenu *>(w) && w->isVisibleTo(dialog)) {
            controls << w;
        }
    }
    for (QWidget *w : controls) {
        // geometry() is in the parent's coordinates, where the parent's own rect starts at 0,0. In
        // a parent 360 wide, a control at x 300 and 60 wide fills 300 to 359 and fits; one 61 wide
        // fails.
        QVERIFY2(w->parentWidget()->rect().contains(w->geometry()), qPrintable(w->objectName()));
        for (QWidget *other : controls) {
            // Only siblings are compared. Their geometries share one coordinate system, while a
            // group box and the options inside it overlap by design.
            if (other != w && other->parentWidget() == w->parentWidget()) {
                QVERIFY2(!w->geometry().intersects(other->geometry()),
                         qPrintable(w->objectName() + " / " + other->objectName()));
            }
        }
        // Push buttons are tested before the general case, because a QPushButton is a
        // QAbstractButton too and would otherwise be held to its size hint.
        if (auto *push = qobject_cast<QPushButton *>(w)) {
            // A push button's size hint has a style minimum; only its text must fit.
            QVERIFY2(push->fontMetrics().horizontalAdvance(push->text()) < push->width(),
                     qPrintable(w->objectName()));
        } else if (qobject_cast<QAbstractButton *>(w) || qobject_cast<QLabel *>(w)) {
            // For check boxes, radio buttons and labels the size hint covers the text and any
            // indicator, so a hint wider than the widget means that text is cut off.
            QVERIFY2(w->sizeHint().width() <= w->width(), qPrintable(w->objectName()));
        }
    }
}

}  // namespace

// Qt Test runs the private slots in the order declared here, initTestCase once before the others.
// A slot ending in _data fills the table for the slot of the same name, which then runs once per
// row. All share one process, so a test that changes process-wide state such as the language must
// put it back.
class KolvarDialogTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void start_up_state();
    void controls_fit_their_text();
    void options_give_arguments_data();
    void options_give_arguments();
    void empty_path_makes_no_call();
    void pasted_path_is_cleaned_data();
    void pasted_path_is_cleaned();
    void typed_path_converts_on_enter_and_again();
    void browse_sets_or_keeps_path();
    void chooser_opens_in_folder_of_last_conversion();
    void result_message_data();
    void result_message();
    void diagnostics_captured_however_long();
    void message_box_shows_message_data();
    void message_box_shows_message();
    void file_chooser_speaks_chinese();
    void dropped_files_convert_as_a_batch();
    void a_batch_at_once_keeps_each_files_lines();
    void files_named_at_start_fill_path_or_list();
    void window_stays_live_during_a_batch();
    void closing_during_a_batch_stops_after_the_current_file();
    void preview_opens_from_result_box();
    void inconsistent_pair_gets_the_warning_icon();
    void english_dialog_and_the_language_switch();
    void about_from_window_menu();
    void about_from_f1();
    void library_failure_shows_its_diagnostics();
    void library_is_bound_by_name_or_its_absence_told();
};

// QTEST_MAIN has already made the application, which the translations need. The checks for 确定 on
// message boxes and for Chinese labels in the file chooser rest on this step.
void KolvarDialogTest::initTestCase() {
    // As the program does when it starts.
    QVERIFY(kolvar::install_toolkit_translations(qApp));
}

void KolvarDialogTest::start_up_state() {
    Fakes f;
    auto d = f.make_dialog();

    QCOMPARE(d->windowTitle(), QStringLiteral("Kolvar"));
    QVERIFY(d->windowFlags() & Qt::WindowMinimizeButtonHint);
    // availableSizes() lists the pixmaps the icon really holds, so this asks for a drawn 16 x 16
    // version and not just one that could be scaled down from 32 x 32.
    const QList<QSize> icon_sizes = d->windowIcon().availableSizes();
    QVERIFY(icon_sizes.contains(QSize(32, 32)));
    QVERIFY(icon_sizes.contains(QSize(16, 16)));

    QCOMPARE(child<QLabel>(d.get(), "sourcePromptLabel")->text(),
             QStringLiteral("请选择Tarvo花样"));
    QVERIFY(child<QLineEdit>(d.get(), "sourcePathEdit")->text().isEmpty());
    QCOMPARE(child<QPushButton>(d.get(), "browseButton")->text(), QStringLiteral("浏览"));
    auto *convert = child<QPushButton>(d.get(), "convertButton");
    QCOMPARE(convert->text(), QStringLiteral("转换"));
    // The default button is what Return in the path field presses;
    // typed_path_converts_on_enter_and_again depends on it.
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
        // Checked before the button is used, so a missing control is reported by its name.
        QVERIFY2(button, o.name);
        QCOMPARE(button->text(), QString::fromUtf8(o.text));
        QCOMPARE(button->isChecked(), o.checked);
        // More than layout: radio buttons exclude one another only among siblings, so all three
        // have to sit in pressLineGroup for a click on one to clear the others.
        QCOMPARE(button->parentWidget()->objectName(), QString::fromLatin1(o.group));
    }
    QCOMPARE(child<QGroupBox>(d.get(), "otherGroup")->title(), QStringLiteral("其他"));
    QCOMPARE(child<QGroupBox>(d.get(), "pressLineGroup")->title(), QStringLiteral("起底压线方式"));

    // Tab order: the controls that take focus, in the order Tab visits them.
    QStringList order;
    QWidget *w = convert;
    // The focus chain is a ring, so the walk ends when it comes back to its start. The test comes
    // after the step because start and end are the same widget; a plain while loop would stop
    // before the first one.
    do {
        // The ring also holds widgets that Tab does not stop at, such as labels, and unnamed ones;
        // both are left out of the list.
        if ((w->focusPolicy() & Qt::TabFocus) && !w->objectName().isEmpty()) {
            order << w->objectName();
        }
        w = w->nextInFocusChain();
    } while (w != convert);
    // The chain is read directly and no Tab key is pressed, so all three radio buttons are listed,
    // whichever of them is selected.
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
    // Compares width / height with 360 / 201 and allows 2 percent for rounding and font sizes. A
    // dialog of 720 x 402 gives exactly 1; 720 x 410 gives about 0.980 and passes, 720 x 411 gives
    // about 0.978 and fails.
    QVERIFY(qAbs(d->width() * 201.0 / (d->height() * 360.0) - 1.0) < 0.02);

    verify_layout(d.get());
    // The temporary pointer lives until the end of the whole statement, so the About box exists
    // for as long as verify_layout looks at it.
    verify_layout(std::make_unique<kolvar::AboutDialog>(d->windowIcon()).get());
}

void KolvarDialogTest::options_give_arguments_data() {
    QTest::addColumn<bool>("elastic");
    QTest::addColumn<bool>("single");
    // The object name of the radio button to click, not its text.
    QTest::addColumn<QString>("radio");
    QTest::addColumn<int>("elastic_to_machine");
    QTest::addColumn<int>("systems");
    QTest::addColumn<int>("no_board");
    QTest::addColumn<int>("keep_press_line");

    const QString replace = "replacePressLineRadio", keep = "keepPressLineRadio",
                  no_board = "noBoardRadio";
    // Leaves every control as it starts: elastic ticked gives 1, single system not ticked gives 2
    // systems, and replacing the press line gives 0 for both of the last arguments.
    QTest::newRow("start-up settings") << true << false << replace << 1 << 2 << 0 << 0;
    QTest::newRow("elastic not left to machine") << false << false << replace << 0 << 2 << 0 << 0;
    QTest::newRow("single system") << true << true << replace << 1 << 1 << 0 << 0;
    QTest::newRow("keep press line") << true << false << keep << 1 << 2 << 0 << 1;
    // One radio button sets two arguments: without a board the press line is kept as well, so the
    // last two columns are both 1. Two rows up from the end the same pair is checked with the
    // other options changed.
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
    // The file need not exist, as the recording converter opens nothing.
    child<QLineEdit>(d.get(), "sourcePathEdit")->setText("pullover.000");
    // Set the options the way the operator does, by clicking.
    auto set_check = [&](const char *name, bool on) {
        auto *box = child<QCheckBox>(d.get(), name);
        // A click toggles the box, so it is clicked only when its state is not the wanted one.
        // elasticToMachineCheck starts ticked: for true it gets no click, for false it gets one.
        if (box->isChecked() != on) {
            QTest::mouseClick(box, Qt::LeftButton);
        }
    };
    set_check("elasticToMachineCheck", elastic);
    set_check("singleSystemCheck", single);
    QTest::mouseClick(d->findChild<QRadioButton *>(radio), Qt::LeftButton);
    // One radio button stays selected.
    int selected = 0;
    // Each button adds 1 if it is checked. After a click on keepPressLineRadio the sum is 0 + 1 +
    // 0 = 1; a radio button that failed to clear would make it 2.
    for (auto *r : d->findChildren<QRadioButton *>()) {
        selected += r->isChecked();
    }
    QCOMPARE(selected, 1);

    QTest::mouseClick(child<QPushButton>(d.get(), "convertButton"), Qt::LeftButton);
    // Waits with the event loop running, because the click only schedules the conversion.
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
    auto *edit = child<QLineEdit>(d.get(), "sourcePathEdit");
    auto *status = child<QLabel>(d.get(), "statusLabel");
    auto *message = child<QLabel>(d.get(), "pathMessage");
    QVERIFY(status->text().isEmpty());
    QVERIFY(!message->isVisible());
    // Empty, or nothing but white space and quotes: no call and no box, but the field takes the
    // focus and the message right under it says what to do.
    for (const char *typed : {"", "  \t", "\"\""}) {
        // setText replaces whatever the round before left, so each input starts fresh. The last
        // one is two quote characters with nothing between them, which must count as empty once
        // they are stripped.
        edit->setText(QString::fromUtf8(typed));
        QTest::mouseClick(child<QPushButton>(d.get(), "convertButton"), Qt::LeftButton);
        // Conversions start from the event loop, so a wrongly scheduled one would not have run
        // yet. Delivering the waiting events first gives the two checks for no call and no message
        // something to catch.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QVERIFY(f.calls.empty());
        QVERIFY(f.messages.empty());
        QVERIFY(message->isVisible());
        QCOMPARE(message->text(), QStringLiteral("请在这里输入或用“浏览”选择一个 .000 花样文件。"));
        // bottom() is the last row inside the field. For a field with top 40 and height 24 it is
        // 63, so this and the next check accept a message whose top lies from 63 to 86: under the
        // field, less than one field height away.
        QVERIFY(message->geometry().top() >= edit->geometry().bottom());
        QVERIFY(message->geometry().top() - edit->geometry().bottom() < edit->height());
        QVERIFY(status->text().isEmpty());
        QCOMPARE(d->focusWidget(), edit);
        // Cleaning is written back to the field, so blanks and quotes do not stay in it.
        QVERIFY(edit->text().isEmpty());
    }
    // The next conversion clears the request.
    edit->setText("x.000");
    QTest::mouseClick(child<QPushButton>(d.get(), "convertButton"), Qt::LeftButton);
    // One call in all also shows that the three refused clicks left nothing behind to run later.
    QTRY_COMPARE(f.calls.size(), size_t{1});
    QVERIFY(status->text().isEmpty());
    QVERIFY(!message->isVisible());
}

void KolvarDialogTest::pasted_path_is_cleaned_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("cleaned");
    QTest::newRow("as typed") << "/花样/毛衣.000"
                              << "/花样/毛衣.000";
    QTest::newRow("spaces and line end") << "  /花样/毛衣.000 \n"
                                         << "/花样/毛衣.000";
    // The quotes go but the space inside the name stays; only the ends are cleaned.
    QTest::newRow("quoted") << "\"/花样/毛 衣.000\""
                            << "/花样/毛 衣.000";
    QTest::newRow("file address") << "file:///%E8%8A%B1%E6%A0%B7/a%20b.000"
                                  << "/花样/a b.000";
    // Combines the cleanings. The blank after the closing quote has to go before the quotes are
    // seen as a pair, and the quotes before the text is seen as a file address. Single quotes
    // count as well as double ones.
    QTest::newRow("quoted address, trailing space") << "'file:///a/x.000' "
                                                    << "/a/x.000";
}

void KolvarDialogTest::pasted_path_is_cleaned() {
    QFETCH(QString, typed);
    QFETCH(QString, cleaned);
    Fakes f;
    auto d = f.make_dialog();
    auto *edit = child<QLineEdit>(d.get(), "sourcePathEdit");
    edit->setText(typed);
    QTest::mouseClick(child<QPushButton>(d.get(), "convertButton"), Qt::LeftButton);
    QCOMPARE(edit->text(), cleaned);  // shown before the conversion runs
    QTRY_COMPARE(f.calls.size(), size_t{1});
    // The converter must get the same cleaned path that the field shows, not the text as it was
    // typed.
    QCOMPARE(QString::fromStdString(f.calls[0].path), cleaned);
}

void KolvarDialogTest::typed_path_converts_on_enter_and_again() {
    Fakes f;
    auto d = f.make_dialog();
    // Keys and focus go to the active window, so the test waits until the dialog is that.
    QVERIFY(QTest::qWaitForWindowActive(d.get()));
    auto *edit = child<QLineEdit>(d.get(), "sourcePathEdit");
    edit->setFocus();
    const QString typed = QStringLiteral("样品/毛衣 1.000");
    // Typed one character at a time, as an input method delivers Chinese text.
    for (const QChar ch : typed) {
        // The key code says nothing here; the field inserts the text the event carries. Each
        // character of this path is a single QChar, so sending it unit by unit never splits one.
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
    QCOMPARE(edit->text(), typed);
    QTest::mouseClick(child<QCheckBox>(d.get(), "singleSystemCheck"), Qt::LeftButton);
    // Return is to be pressed in the path field, so the focus goes back there after the check box
    // was clicked.
    edit->setFocus();

    // Enter presses the default button; the conversion runs afterwards from the event loop.
    QTest::keyClick(edit, Qt::Key_Return);
    // No event loop has run since the key press, so the conversion must not have started inside
    // the key handler.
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
    // Still 1, from the box's start-up state: the first conversion reset neither the option that
    // was clicked nor the one that was left alone.
    QCOMPARE(f.calls[1].elastic_to_machine, 1);
}

void KolvarDialogTest::browse_sets_or_keeps_path() {
    Fakes f;
    auto d = f.make_dialog();
    auto *edit = child<QLineEdit>(d.get(), "sourcePathEdit");
    auto *browse = child<QPushButton>(d.get(), "browseButton");
    auto *list = child<QListWidget>(d.get(), "fileList");
    edit->setText("typed.000");

    f.chosen = {};  // the operator cancels
    QTest::mouseClick(browse, Qt::LeftButton);
    QCOMPARE(edit->text(), QStringLiteral("typed.000"));

    f.chosen = {QStringLiteral("/花样/毛衣.000")};
    QTest::mouseClick(browse, Qt::LeftButton);
    QCOMPARE(edit->text(), QStringLiteral("/花样/毛衣.000"));
    // A single choice fills the field without opening the list.
    QVERIFY(!list->isVisibleTo(d.get()));

    // Several chosen: the field shows the first, the list all of them.
    f.chosen = {QStringLiteral("/花样/a.000"), QStringLiteral("/花样/b.000")};
    QTest::mouseClick(browse, Qt::LeftButton);
    QCOMPARE(edit->text(), QStringLiteral("/花样/a.000"));
    QVERIFY(list->isVisibleTo(d.get()));
    QCOMPARE(list->count(), 2);
    // The list shows the bare file name, while the path field shows the whole path.
    QCOMPARE(list->item(1)->text(), QStringLiteral("b.000"));
    // The list takes up room once it appears, so the layout is checked again with it.
    verify_layout(d.get());

    const QStringList filters{QStringLiteral("Tarvo 花样 (*.000)"), QStringLiteral("所有文件 (*)")};
    // Three clicks give three equal entries, the cancelled one included.
    QCOMPARE(f.chooser_filters, std::vector<QStringList>(3, filters));
    QCOMPARE(f.chooser_folders, std::vector<QString>(3, QString()));  // nothing converted yet
    QVERIFY(f.calls.empty());                                         // browsing never converts
}

void KolvarDialogTest::chooser_opens_in_folder_of_last_conversion() {
    tarvo::testing::TempDir dir;
    const QString folder = QString::fromStdString(dir.path()) + QStringLiteral("/冬季");
    // Only the folder is made, not the file in it: the fake converter never opens the path, but
    // the folder the chooser is to start in really exists.
    QVERIFY(QDir().mkpath(folder));
    Fakes f;
    auto d = f.make_dialog();
    child<QLineEdit>(d.get(), "sourcePathEdit")->setText(folder + QStringLiteral("/毛衣.000"));
    QTest::mouseClick(child<QPushButton>(d.get(), "convertButton"), Qt::LeftButton);
    // The folder is that of the last conversion, so Browse is clicked only after the conversion
    // has reported. Clicked earlier, it could still find no conversion to go by.
    QTRY_COMPARE(f.messages.size(), size_t{1});
    QTest::mouseClick(child<QPushButton>(d.get(), "browseButton"), Qt::LeftButton);
    QCOMPARE(f.chooser_folders, std::vector<QString>{folder});
}

void KolvarDialogTest::result_message_data() {
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("printed");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("with_details");

    // The kind travels through the data table as an int, a type Qt Test stores and prints without
    // any registration.
    const int info = static_cast<int>(Message::Kind::Information);
    const int warning = static_cast<int>(Message::Kind::Warning);
    const int error = static_cast<int>(Message::Kind::Error);
    const QString made = QStringLiteral("转换成功\n已生成 x.con 和 x.dat");

    QTest::newRow("success") << 1 << "" << info << "成功" << made << false;
    // Shows two rules at once: a negative result is still success, and printed lines without a
    // warning or error do not reach the box. Three lines are printed, yet the details stay empty.
    QTest::newRow("any nonzero is success, trace lines kept out")
        << -7 << "x.000\nmodule = 2\nn = 3\n"
        << info << "成功" << made << false;
    // The result is 1, but two lines start with "warning:", so the kind rises to Warning and the
    // text counts and lists them in Chinese, carrying over the numbers 32 and 31. The trace lines
    // appear in the details only.
    QTest::newRow("success with warnings")
        << 1
        << "x.000\nwarning: module 32 passed over: at most 31 modules\nn = 3\n"
           "warning: the pattern block has no end marker\n"
        << warning << "成功"
        << made + "\n\n有 2 条警告：\n· 跳过了模块 32：最多 31 个模块\n· 花样块没有结束标记"
        << true;

    // Each failure with the lines the converter prints for it.
    const struct {
        const char *name, *printed, *reason;
    } failures[] = {
        {"file not found",
         "x.000\nerror: cannot open x.000: No such file or directory\nopen file x.000 failed\n",
         "无法打开 x.000：文件或文件夹不存在"},
        {"not a regular file", "x.000\nerror: x.000 is not a regular file\n",
         "x.000 不是普通文件（是文件夹或设备）"},
        {"permission denied", "x.000\nerror: cannot open x.000: Permission denied\n",
         "无法打开 x.000：没有访问权限"},
        {"read-only folder",
         "x.000\nmodule = 1\nn = 2\nerror: cannot create x.dat: Permission denied\n"
         "convert to pat failed\n",
         "无法创建 x.dat：没有访问权限"},
        {"disk full", "x.000\nerror: cannot write x.con: No space left on device\n",
         "无法写入 x.con：磁盘已满"},
        {"empty file", "x.000\nerror: x.000 is empty\nopen file x.000 failed\n", "x.000 是空文件"},
        {"not a Tarvo program", "x.000\nerror: no knitting rows found in x.000\nvisit cnt failed\n",
         "x.000 中没有编织行，不是Tarvo花样"},
        {"too large",
         "x.000\nerror: x.000 is too large: 300000000 bytes, at most 268435456 bytes\n",
         "x.000 太大：300000000 字节，最多 268435456 字节"},
        {"too many single-system records",
         "x.000\nerror: too many single-system records: more than 65535\n",
         "单系统记录太多：超过 65535 条"},
        {"unknown reason, as written", "x.000\nerror: the loom is on fire\n",
         "the loom is on fire"},
        {"no reason: the last line", "x.000\nmodule = 1\nconvert to cnt failed\n",
         "convert to cnt failed"},
    };
    for (const auto &c : failures) {
        // The expected text is the headline, a line break and the reason. For "empty file" it is
        // 转换失败 followed by x.000 是空文件: the reason comes from the "error:" line, although another
        // line follows it. The last line serves as the reason only when there is no "error:" line.
        QTest::newRow(c.name) << 0 << QString::fromUtf8(c.printed) << error << "失败"
                              << QStringLiteral("转换失败\n") + QString::fromUtf8(c.reason) << true;
    }
    // With nothing printed there is no reason to give, so the text is the headline alone, without
    // a line break, and there are no details.
    QTest::newRow("failure, silent") << 0 << "" << error << "失败"
                                     << "转换失败" << false;
}

void KolvarDialogTest::result_message() {
    QFETCH(int, result);
    QFETCH(QString, printed);
    QFETCH(int, kind);
    QFETCH(QString, caption);
    QFETCH(QString, text);
    QFETCH(bool, with_details);

    Fakes f;
    f.result = result;
    f.printed = printed.toStdString();
    auto d = f.make_dialog();
    child<QLineEdit>(d.get(), "sourcePathEdit")->setText("x.000");
    // Made before the click, so that it takes the place of the terminal around the dialog's own
    // capture. What it collects is what the dialog passes on.
    kolvar::OutputCapture terminal;
    QTest::mouseClick(child<QPushButton>(d.get(), "convertButton"), Qt::LeftButton);
    QTRY_COMPARE(f.messages.size(), size_t{1});
    // Exactly the printed bytes, each once: showing lines in the box must not keep them from the
    // terminal or repeat them.
    QCOMPARE(terminal.finish(), f.printed);
    const Message &m = f.messages[0];
    QCOMPARE(static_cast<int>(m.kind), kind);
    QCOMPARE(m.caption, caption);
    QCOMPARE(m.text, text);
    // Whatever is explained, the details hold every line printed, trace lines included.
    QCOMPARE(m.details, with_details ? printed.trimmed() : QString());
}

void KolvarDialogTest::diagnostics_captured_however_long() {
    // Far more than a pipe holds, written both through stdio and straight to the descriptor.
    std::string lines;
    // Stops at the first line that reaches 300000 bytes. A Linux pipe holds 64 KiB by default, so
    // a capture that read a pipe only after the converter returned would block here for good.
    for (int i = 0; lines.size() < 300000; ++i) {
        lines += "module = " + std::to_string(i) + "\n";
    }
    Fakes f;
    auto d = f.make_dialog([&](const char *, int, int, int, int) {
        std::fputs(lines.c_str(), stdout);
        // Empties the stdio buffer before writing to the descriptor; otherwise the direct write
        // would overtake the buffered lines and the expected order would not hold.
        std::fflush(stdout);
        // An array, not a pointer, so that sizeof gives its length; the 1 taken off is the
        // terminating zero, which must not be written.
        const char tail[] = "convert to pat failed\n";
        // Any nonzero result means success, for which plain trace lines are kept out of the box,
        // so a failed write shows up in the comparison of the details.
        if (::write(STDOUT_FILENO, tail, sizeof tail - 1) < 0) {
            return 1;
        }
        // Left unflushed on purpose. The capture has to flush stdio itself before it gives
        // standard output back, or this line would be lost from the details.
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
    // The details are trimmed, so the final line break is added back before comparing. The echo to
    // the terminal is compared untrimmed in the next check.
    QCOMPARE(f.messages[0].details.toStdString() + "\n", all);
    QCOMPARE(echoed, all);
}

void KolvarDialogTest::message_box_shows_message_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("details");
    QTest::addColumn<int>("icon");
    QTest::newRow("information") << static_cast<int>(Message::Kind::Information) << ""
                                 << static_cast<int>(QMessageBox::Information);
    QTest::newRow("warning with details")
        << static_cast<int>(Message::Kind::Warning)
        << "warning: the pattern block has no end marker" << static_cast<int>(QMessageBox::Warning);
    QTest::newRow("error with details")
        << static_cast<int>(Message::Kind::Error) << "convert to cnt failed"
        << static_cast<int>(QMessageBox::Critical);
}

void KolvarDialogTest::message_box_shows_message() {
    QFETCH(int, kind);
    QFETCH(QString, details);
    QFETCH(int, icon);
    const bool error = kind == static_cast<int>(Message::Kind::Error);
    const Message m{static_cast<Message::Kind>(kind),
                    error ? "失败" : "成功",
                    error ? "转换失败" : "转换成功",
                    details,
                    {}};

    // Holds copies of what the box showed, because the box has closed by the time show_message_box
    // returns and the comparisons start.
    struct {
        QMessageBox::Icon icon;
        QString caption, text, details;
        QMessageBox::StandardButtons buttons;
        QStringList button_texts;
    } seen{};
    ModalWatcher watcher([&](QDialog *dialog) {
        auto *box = qobject_cast<QMessageBox *>(dialog);
        // On failure this leaves only the lambda; the watcher still closes the dialog, so the test
        // goes on to its own checks.
        QVERIFY(box);
        // Filled by position in the order of the fields above; the closing {} starts the list of
        // button texts empty for the loop that follows.
        seen = {box->icon(),         box->windowTitle(),     box->text(),
                box->detailedText(), box->standardButtons(), {}};
        for (QAbstractButton *b : box->buttons()) {
            seen.button_texts << b->text();
        }
    });
    // Does not return until the box closes, which only the watcher set up above does.
    kolvar::show_message_box(nullptr, m);

    QVERIFY(watcher.seen());
    QCOMPARE(static_cast<int>(seen.icon), icon);
    QCOMPARE(seen.caption, m.caption);
    QCOMPARE(seen.text, m.text);
    QCOMPARE(seen.details, details);
    // Just OK is a standard button. The button that opens the details is added by the toolkit and
    // shows up only in buttons(), which is why the count at the end is 2 when there are details
    // and 1 when there are none.
    QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    // The toolkit's own buttons speak Chinese: OK, and "Show Details..." where there are any.
    QVERIFY2(seen.button_texts.contains(QStringLiteral("确定")),
             qPrintable(seen.button_texts.join('|')));
    for (const QString &t : seen.button_texts) {
        QVERIFY2(!t.contains(QStringLiteral("Details")), qPrintable(t));
    }
    QCOMPARE(seen.button_texts.size(), details.isEmpty() ? 1 : 2);
}

void KolvarDialogTest::file_chooser_speaks_chinese() {
    tarvo::testing::TempDir dir;
    const QString folder = QString::fromStdString(dir.path());
    const std::string program = dir.file("毛衣.000");
    // A known size of 3000 bytes, used below both to tell when the list has read the file and to
    // check how the size is written.
    tarvo::testing::write_bytes(program, tarvo::Bytes(3000, 0));
    struct {
        bool is_widget_dialog = false;
        QStringList filters;
        QString directory, look_in, file_name, accept;
        QFileDialog::FileMode mode{};
        QString size, date, type;
    } seen;
    ModalWatcher watcher([&](QDialog *dialog) {
        auto *chooser = qobject_cast<QFileDialog *>(dialog);
        QVERIFY(chooser);
        // Native choosers follow the desktop's language, so the widget dialog has to be the one in
        // use. The labels and the tree view looked up by name below are parts of that dialog.
        seen.is_widget_dialog = chooser->testOption(QFileDialog::DontUseNativeDialog);
        seen.filters = chooser->nameFilters();
        seen.directory = chooser->directory().absolutePath();
        seen.mode = chooser->fileMode();
        // An object name inside Qt's own file dialog, not one of this program; the same goes for
        // fileNameLabel and treeView.
        seen.look_in = child<QLabel>(chooser, "lookInLabel")->text();
        seen.file_name = child<QLabel>(chooser, "fileNameLabel")->text();
        seen.accept = chooser->findChild<QDialogButtonBox *>()->buttons().first()->text();
        // The listed file's size and date, once the list has read the folder.
        auto *files = chooser->findChild<QFileSystemModel *>();
        auto *list = chooser->findChild<QTreeView *>(QStringLiteral("treeView"));
        QVERIFY(files && list);
        // The view may show the files through a proxy model. An index of the file system model
        // then has to be mapped before its data is read as displayed; without a proxy it is used
        // as it is.
        auto *proxy = qobject_cast<QAbstractProxyModel *>(list->model());
        const QString path = QString::fromStdString(program);
        (void)QTest::qWaitFor([&] {
            // QFileSystemModel reads folders in the background, so the file can be unknown at
            // first or have no size yet. The result of the wait is dropped, because the
            // comparisons of size and date fail anyway if it runs out.
            return files->index(path).isValid() && files->size(files->index(path)) == 3000;
        });
        const QModelIndex at = files->index(path);
        auto shown = [&](int column) {
            // The model's columns are name 0, size 1, type 2 and date 3.
            const QModelIndex i = at.siblingAtColumn(column);
            return (proxy ? proxy->mapFromSource(i) : i).data().toString();
        };
        seen.size = shown(1);
        seen.date = shown(3);
        seen.type = shown(2);
        // Leaves the chooser the way an operator cancels it; nothing was selected, so the returned
        // list must be empty.
        chooser->reject();
    });
    const QStringList chosen =
        kolvar::choose_source_files(nullptr, kolvar::source_filters(), folder);
    QVERIFY(watcher.seen());
    QVERIFY(chosen.isEmpty());
    QVERIFY(seen.is_widget_dialog);
    QCOMPARE(seen.filters, kolvar::source_filters());
    QCOMPARE(seen.directory, QDir(folder).absolutePath());
    QCOMPARE(seen.mode, QFileDialog::ExistingFiles);
    for (const QString &t : {seen.look_in, seen.file_name, seen.accept, seen.type}) {
        // The two encodings agree only for pure ASCII. "Open" gives the same four bytes in both,
        // while 打开 gives two question marks in Latin-1 and six bytes in UTF-8.
        QVERIFY2(!t.isEmpty() && t.toLatin1() != t.toUtf8(), qPrintable(t));  // not ASCII
    }
    // Sizes and dates in the Chinese locale, whatever the system's is.
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    QCOMPARE(seen.size, chinese.formattedDataSize(3000));
    QCOMPARE(seen.date, chinese.toString(QFileInfo(QString::fromStdString(program)).lastModified(),
                                         QLocale::ShortFormat));
}

namespace {

// Drops `paths` on `target` the way a file manager does.
void drop_files(QWidget *target, const QStringList &paths) {
    // Both events only point to this object, so it has to live until the drop has been handled.
    QMimeData data;
    QList<QUrl> urls;
    for (const QString &p : paths) {
        urls << QUrl::fromLocalFile(p);
    }
    data.setUrls(urls);
    const QPoint at = target->rect().center();
    // A drop reaches a widget only after it accepted the drag entering it, so the enter event
    // comes first and its acceptance is checked.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    // On failure this returns from drop_files before the drop is sent; the calling test continues
    // with its next line.
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    QVERIFY(drop.isAccepted());
}

}  // namespace

void KolvarDialogTest::dropped_files_convert_as_a_batch() {
    // The real library: two Tarvo programs and one damaged file.
    tarvo::testing::TempDir dir;
    const QString folder = QString::fromStdString(dir.path());
    const QStringList paths{folder + QStringLiteral("/毛衣.000"),
                            folder + QStringLiteral("/坏.000"),
                            folder + QStringLiteral("/围巾.000")};
    tarvo::testing::sample_program().write(paths[0].toStdString());
    // 300 equal bytes: a file that exists and is not empty but holds no program, so it fails on
    // its contents and not when it is opened.
    tarvo::testing::write_bytes(paths[1].toStdString(), tarvo::Bytes(300, 0x5a));
    tarvo::testing::sample_program().write(paths[2].toStdString());

    Fakes f;
    // The real converter keeps no record, so this test judges by the boxes, the terminal and the
    // files written.
    auto d = f.make_dialog(&VcExecConvert);
    drop_files(d.get(), paths);
    QCOMPARE(child<QLineEdit>(d.get(), "sourcePathEdit")->text(), paths[0]);
    auto *list = child<QListWidget>(d.get(), "fileList");
    QVERIFY(list->isVisibleTo(d.get()));
    QCOMPARE(list->count(), 3);

    kolvar::OutputCapture terminal;  // keeps the test log clean
    QTest::mouseClick(child<QPushButton>(d.get(), "convertButton"), Qt::LeftButton);
    // A longer limit than QTRY_COMPARE's default of five seconds, since real conversions run here.
    QTRY_COMPARE_WITH_TIMEOUT(f.messages.size(), size_t{1}, 30000);
    const std::string echoed = terminal.finish();

    const Message &m = f.messages[0];
    QCOMPARE(m.kind, Message::Kind::Warning);  // some converted, one did not
    QCOMPARE(m.caption, QStringLiteral("批量转换"));
    const QStringList lines = m.text.split('\n');
    // Only the two ends of the first line are checked; the number of files with warnings stands
    // between them.
    QVERIFY2(lines[0].startsWith(QStringLiteral("共 3 个文件：成功 2 个")), qPrintable(m.text));
    QVERIFY2(lines[0].endsWith(QStringLiteral("失败 1 个")), qPrintable(m.text));
    // The sample has no start section: the cast-on warns that it replaced knitting.
    QVERIFY2(lines.contains(QStringLiteral("毛衣.000：转换成功，有 1 条警告")), qPrintable(m.text));
    QVERIFY2(lines.contains(QStringLiteral("围巾.000：转换成功，有 1 条警告")), qPrintable(m.text));
    const QString failed = QStringLiteral("坏.000：转换失败：");
    const auto bad = std::find_if(lines.begin(), lines.end(),
                                  [&](const QString &l) { return l.startsWith(failed); });
    // The wording of the reason is left open, but there has to be one: the line must be longer
    // than its fixed beginning.
    QVERIFY2(bad != lines.end() && bad->size() > failed.size(), qPrintable(m.text));
    QVERIFY2(m.details.contains(QStringLiteral("== ") + paths[1] + QStringLiteral(" ==")),
             qPrintable(m.details));
    QVERIFY(!echoed.empty());  // every file's lines still reach the terminal

    namespace fs = std::filesystem;
    // Each good program yields a pair of files, and the damaged one between them must not stop the
    // later one. file_size throws when a file is missing, so a missing file fails the test too.
    for (const char *name : {"毛衣.con", "毛衣.dat", "围巾.con", "围巾.dat"}) {
        QVERIFY2(fs::file_size(fs::u8path(dir.file(name))) > 0, name);
    }
    // The failed file counts as progress as well: 3 of 3, not 2.
    QCOMPARE(child<QProgressBar>(d.get(), "batchProgress")->value(), 3);
    QVERIFY(child<QPushButton>(d.get(), "convertButton")->isEnabled());
}

// Files converted at once, each in a process of the dialog program, report the same lines, file
// for file, as the same files converted one after another in this process: no file's lines
// reach another's, and the list, the progress and the report keep the files' order.
void KolvarDialogTest::a_batch_at_once_keeps_each_files_lines() {
    tarvo::testing::TempDir dir;
    const QString folder = QString::fromStdString(dir.path());
    QStringList paths;
    // Six files, of which three fail: 缺少 is never written, 坏 holds one repeated byte and 空 has no
    // bytes. The other three are the sample program, placed between and after the bad ones so that
    // any mix-up of order or lines would show.
    for (const char *name : {"毛衣", "缺少", "坏", "空", "围巾", "袜子"}) {
        paths << folder + QStringLiteral("/") + QString::fromUtf8(name) + QStringLiteral(".000");
    }
    tarvo::testing::sample_program().write(paths[0].toStdString());
    tarvo::testing::write_bytes(paths[2].toStdString(), tarvo::Bytes(300, 0x5a));
    tarvo::testing::write_bytes(paths[3].toStdString(), {});
    tarvo::testing::sample_program().write(paths[4].toStdString());
    tarvo::testing::sample_program().write(paths[5].toStdString());

    // Runs the whole batch in a fresh dialog and returns its message with everything that reached
    // the terminal. The message is returned by value because the Fakes holding it ends with the
    // lambda.
    auto batch = [&](bool at_once) {
        Fakes f;
        auto d = f.make_dialog(&VcExecConvert);
        // With the batch converter set, up to four child processes run at once, so two of the six
        // files have to wait and files can finish out of order. Without it the files go through
        // VcExecConvert one at a time.
        if (at_once) {
            d->set_batch_converter(
                [](const QString &path, const kolvar::core::ConvertArguments &a) {
                    return kolvar::convert_in_child(QStringLiteral(KOLVAR_DIALOG_PROGRAM), path, a);
                },
                4);
        }
        d->set_files(paths);
        kolvar::OutputCapture terminal;
        QTest::mouseClick(child<QPushButton>(d.get(), "convertButton"), Qt::LeftButton);
        // Wrapped in a lambda of its own, because the macro contains a plain `return;`, which
        // cannot stand in a lambda that returns a pair. A failure leaves only the inner lambda, so
        // the code below still has to cope with there being no message.
        [&] { QTRY_COMPARE_WITH_TIMEOUT(f.messages.size(), size_t{1}, 30000); }();
        const std::string echoed = terminal.finish();
        [&] { QCOMPARE(child<QProgressBar>(d.get(), "batchProgress")->value(), 6); }();
        return std::make_pair(f.messages.empty() ? Message{} : f.messages[0], echoed);
    };
    // The two batches run one after the other on the same paths, so they write the same output
    // files without getting in each other's way.
    const auto [one_by_one, echoed_one_by_one] = batch(false);
    const auto [at_once, echoed_at_once] = batch(true);
    QCOMPARE(at_once.text, one_by_one.text);
    QCOMPARE(at_once.details, one_by_one.details);
    QCOMPARE(echoed_at_once, echoed_one_by_one);
    QVERIFY2(at_once.details.contains(QStringLiteral("空.000")), qPrintable(at_once.details));
    QVERIFY2(at_once.text.contains(QStringLiteral("失败 3 个")), qPrintable(at_once.text));
}

namespace {

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
  public:
    // Watches the widget through an event filter and does not own it. Qt removes the filter by
    // itself when the counter is destroyed.
    explicit PaintCounter(QWidget *w) { w->installEventFilter(this); }
    std::atomic<int> count{0};

  protected:
    bool eventFilter(QObject *, QEvent *e) override {
        if (e->type() == QEvent::Paint) {
            ++count;
        }
        // Passes every event on; returning true would swallow the paint, and the widget would no
        // longer draw itself.
        return false;
    }
};

}  // namespace

// `kolvar FILE.000...` hands the dialog its arguments after the program's name: none leave it
// as it starts, one fills the path, several are listed as a batch, and one after a batch
// replaces the list.
void KolvarDialogTest::files_named_at_start_fill_path_or_list() {
    Fakes f;
    auto d = f.make_dialog([](const char *, int, int, int, int) { return 1; });
    auto *path = child<QLineEdit>(d.get(), "sourcePathEdit");
    auto *list = child<QListWidget>(d.get(), "fileList");
    d->set_files({});
    QVERIFY(path->text().isEmpty());
    QVERIFY(!list->isVisibleTo(d.get()));
    d->set_files({QStringLiteral("a.000"), QStringLiteral("b.000")});
    QCOMPARE(path->text(), QStringLiteral("a.000"));
    QVERIFY(list->isVisibleTo(d.get()));
    QCOMPARE(list->count(), 2);
    d->set_files({QStringLiteral("花样/c.000")});
    QCOMPARE(path->text(), QStringLiteral("花样/c.000"));
    QVERIFY(!list->isVisibleTo(d.get()));
    // The list is emptied as well as hidden, so the earlier a.000 and b.000 cannot take part in
    // the next conversion.
    QCOMPARE(list->count(), 0);
}

void KolvarDialogTest::window_stays_live_during_a_batch() {
    // Each conversion waits until the test lets it finish, standing for a long one.
    std::counting_semaphore<8> go(0);
    std::vector<ConvertCall> calls;  // written by the worker, read once the batch is over
    Fakes f;
    // Runs on the worker thread and blocks there until the test releases it, while the test's own
    // thread keeps the window going. Only 2.000 fails: it prints an error line and returns 0, the
    // others print a trace line and return 1.
    auto d = f.make_dialog([&](const char *path, int e, int s, int n, int k) {
        go.acquire();
        calls.push_back({path, e, s, n, k});
        std::printf("%s\n",
                    std::string(path).ends_with("2.000") ? "error: 2.000 is empty" : "n = 1");
        return std::string(path).ends_with("2.000") ? 0 : 1;
    });
    // Paint events are counted below, and a window that is not yet exposed gets none.
    QVERIFY(QTest::qWaitForWindowExposed(d.get()));
    QTest::mouseClick(child<QCheckBox>(d.get(), "singleSystemCheck"), Qt::LeftButton);
    d->set_files({"1.000", "2.000", "3.000"});
    auto *progress = child<QProgressBar>(d.get(), "batchProgress");
    auto *convert = child<QPushButton>(d.get(), "convertButton");
    auto *status = child<QLabel>(d.get(), "statusLabel");
    PaintCounter painted(progress);

    kolvar::OutputCapture terminal;
    QTest::mouseClick(convert, Qt::LeftButton);
    // Checked with no wait, so the button has to be disabled by the click itself and not by a
    // later event.
    QVERIFY(!convert->isEnabled());  // no second start while the batch runs
    QTRY_COMPARE(status->text(), QStringLiteral("正在转换 1.000（第 1 个，共 3 个）……"));
    for (int done = 1; done <= 3; ++done) {
        // Read before the release, so a repaint that comes as soon as the conversion finishes
        // still counts.
        const int before = painted.count;
        // Lets exactly one conversion finish. The progress can therefore reach `done` only once
        // that file is over, and it cannot run ahead to the next.
        go.release();
        QTRY_COMPARE(progress->value(), done);
        QTRY_VERIFY(painted.count > before);  // the window repaints while the worker runs
    }
    QTRY_COMPARE(f.messages.size(), size_t{1});
    // The terminal gets the bare lines in the files' order, without the headings that the details
    // of a batch carry.
    QCOMPARE(terminal.finish(), std::string("n = 1\nerror: 2.000 is empty\nn = 1\n"));

    QCOMPARE(calls.size(), size_t{3});
    // Reading `calls` without a lock is sound at this point: the batch has reported, so the worker
    // adds nothing more.
    for (size_t i = 0; i < 3; ++i) {
        QCOMPARE(calls[i].path, std::to_string(i + 1) + ".000");  // in order, with the options
        QCOMPARE(calls[i].systems, 1);
        QCOMPARE(calls[i].elastic_to_machine, 1);
    }
    QCOMPARE(f.messages[0].text,
             QStringLiteral("共 3 个文件：成功 2 个（其中 0 个有警告），失败 1 个\n"
                            "1.000：转换成功\n"
                            "2.000：转换失败：2.000 是空文件\n"
                            "3.000：转换成功"));
    QVERIFY(convert->isEnabled());
    QVERIFY(status->text().isEmpty());

    // Typing a path by hand goes back to converting one file.
    QTest::keyClicks(child<QLineEdit>(d.get(), "sourcePathEdit"), "x");
    QVERIFY(!child<QListWidget>(d.get(), "fileList")->isVisibleTo(d.get()));
    // Hiding the list gives its room back, and the dialog returns to the proportions it had at the
    // start.
    QVERIFY(qAbs(d->width() * 201.0 / (d->height() * 360.0) - 1.0) < 0.02);
}

void KolvarDialogTest::closing_during_a_batch_stops_after_the_current_file() {
    std::binary_semaphore go(0);
    // This and `converting` are written on the worker thread and read on the test's, hence atomic.
    // They and the semaphore are declared before the dialog, so they outlive the worker.
    std::atomic<int> calls{0};
    std::atomic<bool> converting{false};
    Fakes f;
    auto d = f.make_dialog([&](const char *, int, int, int, int) {
        converting = true;
        go.acquire();
        ++calls;
        return 1;
    });
    d->set_files({"1.000", "2.000", "3.000"});
    kolvar::OutputCapture terminal;
    QTest::mouseClick(child<QPushButton>(d.get(), "convertButton"), Qt::LeftButton);
    // The window goes while the first conversion is still running.
    QTRY_VERIFY(converting.load());
    // The release needs a thread of its own, because this one is inside d.reset(), waiting for the
    // running conversion. The 50 ms let the destructor begin first, so that the file finishes
    // while the window is closing.
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        go.release();
    });
    d.reset();
    releaser.join();
    terminal.finish();
    // One of three files. The semaphore is released only once, so a second conversion, if it
    // started, would block for good and never be counted.
    QCOMPARE(calls.load(), 1);
    QVERIFY(f.messages.empty());
}

namespace {

// The jacquard example, which checks clean, written at `path`.
void write_clean_program(const std::string &path) {
    // Uses the first of the example descriptions, so this test data depends on the order of that
    // list.
    kolvar::examples::example_program(kolvar::examples::example_descriptions().front()).write(path);
}

// QIcon has no comparison of its own, so the two are drawn at 16 pixels and the images compared.
bool same_icon(const QIcon &a, const QIcon &b) {
    return a.pixmap(16).toImage() == b.pixmap(16).toImage();
}

}  // namespace

void KolvarDialogTest::preview_opens_from_result_box() {
    // The real library converts, the real result box offers the preview.
    tarvo::testing::TempDir dir;
    const std::string source = dir.file("提花.000");
    write_clean_program(source);
    // Built directly and not through Fakes, since the real message box has to open; a faked one
    // would have no preview button to click.
    KolvarDialog d(
        &VcExecConvert,
        [](QWidget *, const QStringList &, const QString &) { return QStringList(); },
        &kolvar::show_message_box);
    d.show();
    child<QLineEdit>(&d, "sourcePathEdit")->setText(QString::fromStdString(source));

    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString preview_text;
    ModalWatcher watcher([&](QDialog *box) {
        icon = static_cast<QMessageBox *>(box)->icon();
        auto *preview = child<QPushButton>(box, "previewButton");
        QVERIFY(preview);
        // Read before the click, while the box is sure to be open.
        preview_text = preview->text();
        preview->click();
    });
    kolvar::OutputCapture terminal;
    // Only schedules the conversion. The result box opens during the wait that follows, and the
    // watcher's timer, which is already running, clicks the preview button in it.
    QTest::mouseClick(child<QPushButton>(&d, "convertButton"), Qt::LeftButton);
    (void)QTest::qWaitFor([&] { return d.findChild<kolvar::PreviewWindow *>() != nullptr; });
    terminal.finish();
    auto *window = d.findChild<kolvar::PreviewWindow *>();
    QVERIFY(window);
    QCOMPARE(icon, QMessageBox::Information);
    QCOMPARE(preview_text, QStringLiteral("预览"));
    QVERIFY(window->isVisible());

    // The chart as kolvar-inspect draws it, without the legend, which the window words.
    auto *chart = window->findChild<kolvar::ChartView *>();
    QVERIFY(chart);
    // Computed from the source path again, apart from the window, to give something to compare the
    // chart with.
    const kolvar::core::PairPreview pair = kolvar::core::preview_pair(source);
    QCOMPARE(chart->chart(), kolvar::to_qimage(pair.chart));
    QCOMPARE(chart->size(), chart->chart().size() * window->zoom());
    // What it paints is the chart, pixel for pixel at its zoom.
    const QImage painted = chart->grab().toImage();
    const int z = window->zoom();
    // Each chart pixel is drawn as a square of z x z. At zoom 4, chart pixel 5,5 covers 20 to 23
    // each way, so the painted pixel at 20,20 must have its colour. The next check does the same
    // for the last pixel in the far corner.
    QCOMPARE(painted.pixelColor(5 * z, 5 * z), chart->chart().pixelColor(5, 5));
    QCOMPARE(painted.pixelColor(painted.width() - 1, painted.height() - 1),
             chart->chart().pixelColor(chart->chart().width() - 1, chart->chart().height() - 1));
    const QString verdict = child<QLabel>(window, "verdictLabel")->text();
    // The line break is part of the test: 不一致 (inconsistent) also ends in 一致 (consistent), so
    // without it the opposite verdict would pass.
    QVERIFY2(verdict.endsWith(QStringLiteral("\n一致")), qPrintable(verdict));
    QVERIFY2(verdict.contains(QStringLiteral("提花.con")), qPrintable(verdict));
    bool legend_worded = false;
    for (QLabel *l : child<QWidget>(window, "chartLegend")->findChildren<QLabel *>()) {
        legend_worded |= l->text() == QStringLiteral("第 1 行在最下面");
    }
    QVERIFY(legend_worded);

    // Row 1 is at the bottom, and the window opens there; zooming keeps whole pixels.
    QScrollBar *bar = child<QScrollArea>(window, "chartScroll")->verticalScrollBar();
    QCOMPARE(bar->value(), bar->maximum());
    const int zoom = window->zoom();
    QTest::mouseClick(child<QPushButton>(window, "zoomInButton"), Qt::LeftButton);
    QCOMPARE(window->zoom(), zoom + 1);
    QCOMPARE(chart->width(), pair.chart.width * (zoom + 1));
    QTest::mouseClick(child<QPushButton>(window, "zoomInButton"), Qt::LeftButton);
    // Enlarging the chart changes the range of the scroll bar only when the layout events are
    // handled, so they are let through before the bar is read.
    QCoreApplication::processEvents();
    // Guards the next check: with nothing to scroll, value and maximum would both be 0 and equal
    // without showing anything.
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());
    window->close();
}

void KolvarDialogTest::inconsistent_pair_gets_the_warning_icon() {
    // The noise sample converts, but the check finds its pair inconsistent.
    tarvo::testing::TempDir dir;
    const std::string noisy = dir.file("noise.000"), clean = dir.file("clean.000");
    tarvo::testing::sample_program().write(noisy);
    write_clean_program(clean);
    Fakes f;
    auto d = f.make_dialog(&VcExecConvert);
    // The path is read when the conversion runs: one at a time.
    for (const std::string &source : {clean, noisy}) {
        child<QLineEdit>(d.get(), "sourcePathEdit")->setText(QString::fromStdString(source));
        // Taken before the click, so each round waits for its own message: more than 0 for the
        // clean program, more than 1 for the noisy one.
        const size_t before = f.messages.size();
        kolvar::OutputCapture terminal;
        QTest::mouseClick(child<QPushButton>(d.get(), "convertButton"), Qt::LeftButton);
        (void)QTest::qWaitFor([&] { return f.messages.size() > before; });
        terminal.finish();
    }
    // The waits above drop their result, so this check reports a timeout and also protects the
    // indexing below.
    QCOMPARE(f.messages.size(), size_t{2});
    QCOMPARE(f.messages[0].kind, Message::Kind::Information);
    QVERIFY(f.messages[0].preview);
    QCOMPARE(f.messages[1].kind, Message::Kind::Warning);
    QVERIFY2(f.messages[1].text.contains(QStringLiteral("不一致")), qPrintable(f.messages[1].text));
    // The preview is offered for an inconsistent pair too, not only for a clean one.
    QVERIFY(f.messages[1].preview);

    // In a batch, the list marks the noisy file with the warning icon, the clean one as done.
    drop_files(d.get(), {QString::fromStdString(clean), QString::fromStdString(noisy)});
    kolvar::OutputCapture terminal;
    QTest::mouseClick(child<QPushButton>(d.get(), "convertButton"), Qt::LeftButton);
    (void)QTest::qWaitFor([&] { return f.messages.size() == 3; }, 30000);
    terminal.finish();
    QCOMPARE(f.messages.size(), size_t{3});
    auto *list = child<QListWidget>(d.get(), "fileList");
    // The list keeps the order of the drop, so item 0 is the clean program and item 1 the noisy
    // one.
    QVERIFY(
        same_icon(list->item(0)->icon(), d->style()->standardIcon(QStyle::SP_DialogApplyButton)));
    QVERIFY(
        same_icon(list->item(1)->icon(), d->style()->standardIcon(QStyle::SP_MessageBoxWarning)));
}

void KolvarDialogTest::english_dialog_and_the_language_switch() {
    // The user's settings in a folder of this test, not the user's own.
    tarvo::testing::TempDir settings;
    // Affects only QSettings objects made afterwards, so it has to come before the first language
    // call.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(settings.path()));
    // The variable overrides the saved choice, as the check with "zh" below shows. Were it set by
    // whoever runs the tests, the saved value could not be observed.
    qunsetenv("KOLVAR_LANGUAGE");
    kolvar::save_language(kolvar::core::Language::kChinese);
    QCOMPARE(kolvar::choose_language(), kolvar::core::Language::kChinese);

    // The About box's switch keeps English for the next start, and says so.
    {
        Fakes f;
        auto d = f.make_dialog();
        QString said;
        ModalWatcher watcher([&](QDialog *about) {
            auto *box = child<QComboBox>(about, "aboutLanguageBox");
            QVERIFY(box);
            // Found by the entry's data, "en", and not by its position or visible text, which may
            // change.
            box->setCurrentIndex(box->findData(QStringLiteral("en")));
            said = child<QLabel>(about, "aboutNextStartLabel")->text();
        });
        QVERIFY(QTest::qWaitForWindowActive(d.get()));
        QTest::keyClick(child<QLineEdit>(d.get(), "sourcePathEdit"), Qt::Key_F1);
        QTRY_VERIFY(watcher.seen());
        QCOMPARE(said, QStringLiteral("下次启动时生效。"));
    }
    QCOMPARE(kolvar::choose_language(), kolvar::core::Language::kEnglish);
    // English is saved at this point, so getting Chinese back proves that the environment wins
    // over the settings.
    qputenv("KOLVAR_LANGUAGE", "zh");
    QCOMPARE(kolvar::choose_language(), kolvar::core::Language::kChinese);
    qunsetenv("KOLVAR_LANGUAGE");

    // Started in English: the controls, the result boxes and the library's reasons.
    kolvar::core::set_language(kolvar::core::Language::kEnglish);
    {
        Fakes f;
        f.result = 0;
        f.printed = "x.000\nerror: x.000 is empty\nvisit cnt failed\n";
        auto d = f.make_dialog();
        QCOMPARE(child<QPushButton>(d.get(), "convertButton")->text(), QStringLiteral("Convert"));
        QCOMPARE(child<QPushButton>(d.get(), "browseButton")->text(), QStringLiteral("Browse"));
        QCOMPARE(child<QCheckBox>(d.get(), "singleSystemCheck")->text(),
                 QStringLiteral("Single system"));
        child<QLineEdit>(d.get(), "sourcePathEdit")->setText(QStringLiteral("x.000"));
        kolvar::OutputCapture terminal;
        QTest::mouseClick(child<QPushButton>(d.get(), "convertButton"), Qt::LeftButton);
        (void)QTest::qWaitFor([&] { return !f.messages.empty(); });
        terminal.finish();
        QCOMPARE(f.messages.size(), size_t{1});
        QCOMPARE(f.messages[0].caption, QStringLiteral("Failure"));
        // The same shape as in Chinese: headline, line break, reason. The reason comes from the
        // "error:" line, and the last line, "visit cnt failed", is not used.
        QCOMPARE(f.messages[0].text, QStringLiteral("Not converted\nx.000 is empty"));
    }
    // The language holds for the whole process, and the tests after this one expect Chinese texts
    // again.
    kolvar::core::set_language(kolvar::core::Language::kChinese);
}

void KolvarDialogTest::about_from_window_menu() {
    Fakes f;
    auto d = f.make_dialog();
    QVERIFY(QTest::qWaitForWindowExposed(d.get()));

    const QPoint at(d->width() / 2, d->height() / 3);
    // Carries the position twice, within the dialog and on the screen, since the receiver gets it
    // in local coordinates and a menu is placed in global ones.
    QContextMenuEvent right_click(QContextMenuEvent::Mouse, at, d->mapToGlobal(at));
    QApplication::sendEvent(d.get(), &right_click);
    auto *menu = child<QMenu>(d.get(), "windowMenu");
    QTRY_VERIFY(menu->isVisible());

    const QList<QAction *> actions = menu->actions();
    // Two entries are the least the next lines need: the last action and the separator just before
    // it.
    QVERIFY(actions.size() >= 2);
    QAction *about = actions.last();
    QCOMPARE(about->text(), QStringLiteral("About Kolvar(&A)..."));
    QVERIFY(actions[actions.size() - 2]->isSeparator());

    AboutSeen seen;
    ModalWatcher watcher([&](QDialog *dialog) { seen = inspect_about(dialog); });
    // Clicks the entry's place inside the menu, as an operator would, without triggering the
    // action directly. The watcher above must already exist, because the click can lead straight
    // into the About box's modal loop.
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
    // Sent to the path field, not the dialog, so F1 has to work while the operator is typing.
    QTest::keyClick(child<QLineEdit>(d.get(), "sourcePathEdit"), Qt::Key_F1);
    QTRY_VERIFY(watcher.seen());
    verify_about(seen);
    // Opening the About box must not start a conversion.
    QVERIFY(f.calls.empty());
}

void KolvarDialogTest::library_failure_shows_its_diagnostics() {
    // The real library, on a program that is not there.
    tarvo::testing::TempDir dir;
    Fakes f;
    auto d = f.make_dialog(&VcExecConvert);
    // file() gives a path inside the temporary folder, and nothing is written there, so the
    // library meets a missing file.
    const QString missing = QString::fromStdString(dir.file("缺少.000"));
    child<QLineEdit>(d.get(), "sourcePathEdit")->setText(missing);

    kolvar::OutputCapture terminal;  // keeps the test log clean
    QTest::mouseClick(child<QPushButton>(d.get(), "convertButton"), Qt::LeftButton);
    QTRY_COMPARE(f.messages.size(), size_t{1});
    terminal.finish();

    const Message &m = f.messages[0];
    QCOMPARE(m.kind, Message::Kind::Error);
    // The first line says it failed, the next one why, in whatever words the library has.
    const QStringList lines = m.text.split('\n');
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0], QStringLiteral("转换失败"));
    // The reason must name the file, while the rest of its wording is left to the library.
    QVERIFY2(lines[1].contains(missing), qPrintable(m.text));
    QVERIFY2(m.details.contains(missing), qPrintable(m.details));
}

void KolvarDialogTest::library_is_bound_by_name_or_its_absence_told() {
    const kolvar::LoadedLibrary missing = kolvar::load_conversion_library("libtarvo-missing.so.1");
    // A library that cannot be loaded leaves `convert` empty and puts the reason in `error`,
    // naming the library that was asked for. Callers test `convert` before using it.
    QVERIFY(!missing.convert);
    QVERIFY2(missing.error.contains(QStringLiteral("libtarvo-missing.so.1")),
             qPrintable(missing.error));

    const kolvar::LoadedLibrary real = kolvar::load_conversion_library(KOLVAR_TARVO_LIBRARY);
    QVERIFY2(real.convert, qPrintable(real.error));
    // Calls through the loaded function to show that the name was bound to a working one. A null
    // path gives 0, the failure result; the other arguments are those of the start-up settings.
    QCOMPARE(real.convert(nullptr, 1, 2, 0, 0), 0);  // the library's own "no input file" case
}

// Supplies main() with the QApplication the widgets need. The .moc include below it is required
// because the class with Q_OBJECT is defined in this .cpp and not in a header.
QTEST_MAIN(KolvarDialogTest)
#include "test_kolvar_dialog.moc"
