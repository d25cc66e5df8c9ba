#include "about_dialog.h"

#include <QLabel>
#include <QPushButton>

#include "core/texts.h"
#include "dialog_layout.h"

namespace kolvar {

AboutDialog::AboutDialog(const QIcon &icon, QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("aboutDialog"));
    setWindowTitle(QString::fromUtf8(core::text::kAboutCaption));
    setWindowIcon(icon);
    setFont(dialog_font());
    const DialogUnits du(font());

    auto *picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("aboutIconLabel"));
    picture->setPixmap(icon.pixmap(32, 32));
    picture->setGeometry(QRect(QPoint(du.x(13), du.y(14)), QSize(32, 32)));

    auto *version = new QLabel(QString::fromUtf8(core::text::kAboutVersion), this);
    version->setObjectName(QStringLiteral("aboutVersionLabel"));
    version->setGeometry(du.rect(40, 10, 119, 8));

    auto *ownership = new QLabel(QString::fromUtf8(core::text::kAboutOwnership), this);
    ownership->setObjectName(QStringLiteral("aboutOwnershipLabel"));
    ownership->setGeometry(du.rect(40, 27, 188, 8));

    auto *ok = new QPushButton(QString::fromUtf8(core::text::kOk), this);
    ok->setObjectName(QStringLiteral("aboutOkButton"));
    ok->setGeometry(du.rect(178, 7, 50, 14));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    // The labels are one line of text; a CJK face is taller than the grid's 8 units, so let
    // them grow downwards rather than clip.
    for (QLabel *label : {version, ownership}) {
        label->resize(label->width(), qMax(label->height(), label->sizeHint().height()));
    }

    setFixedSize(du.size(235, 55));
}

}  // namespace kolvar
