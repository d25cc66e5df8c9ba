// The About box: program icon, version and ownership line, an OK button and the language the
// dialog speaks from its next start.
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
