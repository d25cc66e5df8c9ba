// The Kolvar main dialog: the operator picks one Tarvo program, or drops or chooses several,
// sets the conversion options, converts, and is told what happened.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include <QDialog>
#include <QIcon>
#include <QStringList>

#include "core/conversion_request.h"
#include "core/result_report.h"
#include "dialog_services.h"

class QAction;
class QCheckBox;
class QDragEnterEvent;
class QDropEvent;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QThread;

namespace kolvar {

// The filters of the source chooser: Tarvo programs first, then any file, since the converter
// takes any name.
QStringList source_filters();

class KolvarDialog : public QDialog {
    Q_OBJECT

  public:
    KolvarDialog(ConvertFunction convert, ChooseFilesFunction choose_files, ReportFunction report,
                 QWidget *parent = nullptr);
    ~KolvarDialog() override;

    // Lists `paths` for conversion: the path field shows the first; two or more are also shown
    // in the file list and converted as a batch.
    void set_files(const QStringList &paths);

    // Converts a batch's files `workers` at a time through `convert`, which captures each
    // file's lines itself. Without it a batch converts one file after another through the
    // converter given at construction, capturing the process's standard output for each.
    void set_batch_converter(BatchConvertFunction convert, unsigned workers);

  protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

  private:
    void build_controls();
    void build_window_menu();
    void show_file_list(bool shown);
    void browse();
    void request_conversion();
    void run_conversion();
    void start_batch();
    void file_converted(int index, int result, const std::string &printed);
    void batch_finished();
    void set_inputs_enabled(bool enabled);
    void show_about();
    core::ConvertArguments arguments() const;

    ConvertFunction convert_;
    BatchConvertFunction batch_convert_;
    unsigned batch_workers_ = 1;
    ChooseFilesFunction choose_files_;
    ReportFunction report_;
    QIcon icon_;
    // The folder of the last file converted; the chooser opens there.
    QString last_folder_;
    // The files listed for a batch (two or more), else empty.
    QStringList batch_files_;
    // A running batch: its worker thread and the results so far.
    QThread *worker_ = nullptr;
    std::vector<core::Outcome> outcomes_;
    std::vector<std::string> batch_printed_;  // each file's output as the converter printed it
    // Set when the window goes away during a batch: the workers stop after the files they are on.
    std::atomic<bool> stop_batch_{false};

    QPushButton *convert_button_ = nullptr;
    QLineEdit *path_edit_ = nullptr;
    QLabel *path_message_ = nullptr;
    QPushButton *browse_button_ = nullptr;
    QGroupBox *other_group_ = nullptr;
    QGroupBox *press_line_group_ = nullptr;
    QCheckBox *elastic_check_ = nullptr;
    QCheckBox *single_system_check_ = nullptr;
    QRadioButton *replace_radio_ = nullptr;
    QRadioButton *keep_radio_ = nullptr;
    QRadioButton *no_board_radio_ = nullptr;
    QLabel *status_label_ = nullptr;
    QListWidget *file_list_ = nullptr;
    QProgressBar *progress_ = nullptr;
    QMenu *window_menu_ = nullptr;
};

}  // namespace kolvar
