// The Kolvar main dialog: the operator picks a Tarvo program and the conversion options,
// converts, and is told whether the conversion succeeded.
#pragma once

#include <QDialog>
#include <QIcon>

#include "dialog_services.h"

class QAction;
class QCheckBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;

namespace kolvar {

// The filter of the source chooser: one entry, Tarvo programs.
inline constexpr char kSourceFilter[] = "*.000 (*.000)";

class KolvarDialog : public QDialog {
    Q_OBJECT

  public:
    KolvarDialog(ConvertFunction convert, ChooseFileFunction choose_file, ReportFunction report,
                 QWidget *parent = nullptr);

  protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

  private:
    void build_controls();
    void build_window_menu();
    void browse();
    void request_conversion();
    void run_conversion();
    void show_about();

    ConvertFunction convert_;
    ChooseFileFunction choose_file_;
    ReportFunction report_;
    QIcon icon_;

    QPushButton *convert_button_ = nullptr;
    QLineEdit *path_edit_ = nullptr;
    QPushButton *browse_button_ = nullptr;
    QCheckBox *elastic_check_ = nullptr;
    QCheckBox *single_system_check_ = nullptr;
    QRadioButton *replace_radio_ = nullptr;
    QRadioButton *keep_radio_ = nullptr;
    QRadioButton *no_board_radio_ = nullptr;
    QMenu *window_menu_ = nullptr;
};

}  // namespace kolvar
