// The About box: program icon, version and ownership line, and an OK button.
#pragma once

#include <QDialog>
#include <QIcon>

namespace kolvar {

class AboutDialog : public QDialog {
    Q_OBJECT

  public:
    explicit AboutDialog(const QIcon &icon, QWidget *parent = nullptr);
};

}  // namespace kolvar
