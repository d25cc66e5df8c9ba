/*
 * Builds the whole About box in its constructor: fixed positions in dialog units first, then
 * corrections for texts that need more room. The widgets are children of the dialog, which deletes
 * them. Choosing a language saves it and shows a note, while the running dialog keeps its current
 * language.
 */
#include "about_dialog.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "core/texts.h"
#include "dialog_layout.h"
#include "dialog_services.h"

namespace kolvar {

AboutDialog::AboutDialog(const QIcon &icon, QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("aboutDialog"));
    setWindowTitle(ui_text(core::text::kAboutCaption));
    setWindowIcon(icon);
    // Must come before DialogUnits, which takes its scale from the dialog's font.
    setFont(dialog_font());
    const DialogUnits du(font());

    auto *picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("aboutIconLabel"));
    picture->setPixmap(icon.pixmap(32, 32));
    // Only the position scales with the font; the icon keeps its 32 by 32 size.
    picture->setGeometry(QRect(QPoint(du.x(13), du.y(14)), QSize(32, 32)));

    auto *version = new QLabel(ui_text(core::text::kAboutVersion), this);
    version->setObjectName(QStringLiteral("aboutVersionLabel"));
    version->setGeometry(du.rect(40, 10, 119, 8));

    auto *ownership = new QLabel(ui_text(core::text::kAboutOwnership), this);
    ownership->setObjectName(QStringLiteral("aboutOwnershipLabel"));
    ownership->setGeometry(du.rect(40, 27, 188, 8));

    auto *ok = new QPushButton(ui_text(core::text::kOk), this);
    ok->setObjectName(QStringLiteral("aboutOkButton"));
    ok->setGeometry(du.rect(178, 7, 50, 14));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    // The language switch: kept in the user's settings, used from the next start on.
    auto *language_label = new QLabel(ui_text(core::text::kLanguageLabel), this);
    language_label->setObjectName(QStringLiteral("aboutLanguageLabel"));
    language_label->setGeometry(du.rect(40, 44, 60, 10));
    auto *language = new QComboBox(this);
    language->setObjectName(QStringLiteral("aboutLanguageBox"));
    // The item data, not the shown wording, tells the handler which language was picked.
    language->addItem(ui_text(core::text::kLanguageChinese), QStringLiteral("zh"));
    language->addItem(ui_text(core::text::kLanguageEnglish), QStringLiteral("en"));
    // The index follows the order of the addItem() calls, 0 for Chinese and 1 for English. It is
    // set before the signal is connected, so opening the box neither saves a language nor shows
    // the note.
    language->setCurrentIndex(core::language() == core::Language::kEnglish ? 1 : 0);
    language->setGeometry(du.rect(104, 42, 74, 14));
    // Stays empty until the language is changed.
    auto *next_start = new QLabel(this);
    next_start->setObjectName(QStringLiteral("aboutNextStartLabel"));
    next_start->setGeometry(du.rect(40, 60, 188, 10));
    connect(language, &QComboBox::currentIndexChanged, this, [language, next_start] {
        const bool english = language->currentData().toString() == QStringLiteral("en");
        save_language(english ? core::Language::kEnglish : core::Language::kChinese);
        next_start->setText(ui_text(core::text::kLanguageNextStart));
    });

    // The labels are one line of text; a CJK face is taller than the grid's 8 units, so let
    // them grow downwards rather than clip.
    for (QLabel *label : {version, ownership}) {
        // sizeHint() depends on the font actually found, so the grid height serves as a minimum
        // only.
        label->resize(label->width(), qMax(label->height(), label->sizeHint().height()));
    }
    // The language label's text differs by language: it takes the width it needs, and the box
    // beside it moves along.
    language_label->resize(qMax(language_label->width(), language_label->sizeHint().width()),
                           qMax(language_label->height(), language_label->sizeHint().height()));
    // Must follow the label's resize, since it reads the label's new right edge. The box moves
    // only when the label plus a gap of 4 units reaches past its grid position; it never moves
    // left.
    language->move(qMax(language->x(), language_label->geometry().right() + du.x(4)),
                   language->y());
    next_start->resize(next_start->width(),
                       qMax(next_start->height(), next_start->sizeHint().height()));

    setFixedSize(du.size(235, 76));
}

}  // namespace kolvar
