/*
 * Turns a pair preview into a window whose chart is kept at its original size and scaled only
 * while painting. The buttons and Ctrl+wheel both go through PreviewWindow::set_zoom(), which
 * passes the factor to ChartView, where it is clamped, and keeps a chart that was scrolled to its
 * end there. That method uses scroll_ and view_, so the constructor creates both before its first
 * call.
 */
#include "preview_window.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <utility>

#include "core/conversion_request.h"
#include "core/texts.h"
#include "dialog_services.h"

namespace kolvar {

namespace {

constexpr int kMaxZoom = 8;

// The painter draws over a square filled with 0xFF bytes, so pixels it leaves alone stay white.
QPixmap swatch_pixmap(const inspect::Legend::Painter &paint) {
    inspect::Image im;
    im.width = im.height = inspect::Legend::kSwatch;
    im.rgb.assign(static_cast<size_t>(im.width * im.height * 3), 0xFF);
    paint(im, 0, 0);
    return QPixmap::fromImage(to_qimage(im));
}

// The legend as toolkit lines: swatches as pictures, words in the dialog's language.
QWidget *legend_widget(const std::vector<inspect::ChartLegendItem> &items, QWidget *parent) {
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("chartLegend"));
    auto *lines = new QVBoxLayout(box);
    lines->setContentsMargins(0, 0, 0, 0);
    auto *line = new QHBoxLayout;
    // Closes the current row, left-aligned by the stretch, and starts the next one; `line`
    // therefore always points to a row not yet in the layout.
    auto end_line = [&] {
        line->addStretch(1);
        lines->addLayout(line);
        line = new QHBoxLayout;
    };
    for (const inspect::ChartLegendItem &item : items) {
        if (item.line_break) {
            end_line();
            continue;
        }
        auto *label = new QLabel(box);
        if (item.swatch) {
            label->setPixmap(swatch_pixmap(item.swatch));
        } else if (item.word != inspect::LegendWord::kNone) {
            label->setText(ui_text(core::legend_text(item.word)));
        } else {
            label->setText(QString::fromStdString(item.number));
        }
        line->addWidget(label);
    }
    end_line();
    // The last end_line() made a spare row that no layout owns.
    delete line;
    return box;
}

}  // namespace

ChartView::ChartView(QImage chart, QWidget *parent) : QWidget(parent), chart_(std::move(chart)) {
    setObjectName(QStringLiteral("chartView"));
    set_zoom(1);
}

void ChartView::set_zoom(int zoom) {
    // Clamping here lets callers pass zoom() + 1 or zoom() - 1 at either limit without a check.
    zoom_ = qBound(1, zoom, kMaxZoom);
    setFixedSize(chart_.size() * zoom_);
    update();
}

void ChartView::paintEvent(QPaintEvent *event) {
    QPainter painter(this);
    // The chart pixels under the exposed part, each drawn as a zoom x zoom square.
    const QRect shown = event->rect();
    // Both divisions round down, so two extra chart pixels cover the cut ones at the edges. At
    // zoom 4, an exposed x of 7 and width of 6 touch chart pixels 1 to 3: the start is 7 / 4 = 1
    // and the width 6 / 4 + 2 = 3. The intersection drops whatever lies beyond the chart.
    const QRect source(shown.x() / zoom_, shown.y() / zoom_, shown.width() / zoom_ + 2,
                       shown.height() / zoom_ + 2);
    const QRect part = source.intersected(chart_.rect());
    if (part.isEmpty()) {
        return;
    }
    painter.drawImage(QRect(part.topLeft() * zoom_, part.size() * zoom_), chart_, part);
}

QImage to_qimage(const inspect::Image &image) {
    // Rows are packed at three bytes a pixel, so the stride is given; QImage would otherwise
    // assume rows aligned to four bytes. This QImage only borrows the buffer, and copy() makes the
    // result independent of `image`.
    QImage q(reinterpret_cast<const uchar *>(image.rgb.data()), image.width, image.height,
             image.width * 3, QImage::Format_RGB888);
    return q.copy();
}

PreviewWindow::PreviewWindow(const core::PairPreview &preview, QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("previewWindow"));
    setWindowTitle(ui_text(
        core::text::fill(core::text::kPreviewCaption, {core::file_name(preview.control_path)})));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    // Closing deletes the window, so it must be created with new.
    setAttribute(Qt::WA_DeleteOnClose);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("chartScroll"));
    scroll_->setBackgroundRole(QPalette::Base);
    view_ = new ChartView(to_qimage(preview.chart));
    // The scroll area takes ownership of the view, which was made without a parent.
    scroll_->setWidget(view_);

    auto *zoom_in = new QPushButton(ui_text(core::text::kZoomIn), this);
    zoom_in->setObjectName(QStringLiteral("zoomInButton"));
    // Otherwise a dialog's push button can be triggered by Enter.
    zoom_in->setAutoDefault(false);
    auto *zoom_out = new QPushButton(ui_text(core::text::kZoomOut), this);
    zoom_out->setObjectName(QStringLiteral("zoomOutButton"));
    zoom_out->setAutoDefault(false);
    connect(zoom_in, &QPushButton::clicked, this, [this] { set_zoom(zoom() + 1); });
    connect(zoom_out, &QPushButton::clicked, this, [this] { set_zoom(zoom() - 1); });

    auto *verdict = new QLabel(ui_text(core::verdict_text(preview)), this);
    verdict->setObjectName(QStringLiteral("verdictLabel"));
    verdict->setWordWrap(true);
    verdict->setTextInteractionFlags(Qt::TextSelectableByMouse);
    verdict->setAlignment(Qt::AlignTop | Qt::AlignLeft);

    auto *legend_heading = new QLabel(ui_text(core::text::kLegendHeading), this);
    QFont bold = legend_heading->font();
    bold.setBold(true);
    legend_heading->setFont(bold);

    auto *side = new QVBoxLayout;
    side->addWidget(verdict);
    side->addSpacing(12);
    side->addWidget(legend_heading);
    side->addWidget(legend_widget(preview.legend, this));
    side->addStretch(1);
    auto *zooms = new QHBoxLayout;
    zooms->addWidget(zoom_out);
    zooms->addWidget(zoom_in);
    zooms->addStretch(1);
    side->addLayout(zooms);

    auto *side_panel = new QWidget(this);
    side_panel->setLayout(side);
    side_panel->setMaximumWidth(480);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(scroll_, 1);
    layout->addWidget(side_panel);

    set_zoom(view_->chart().height() < 300 ? 2 : 1);
    resize(900, 600);
    // Row 1 is at the bottom: the chart opens there.
    scroll_->verticalScrollBar()->setValue(scroll_->verticalScrollBar()->maximum());
}

int PreviewWindow::zoom() const {
    return view_->zoom();
}

void PreviewWindow::set_zoom(int zoom) {
    QScrollBar *bar = scroll_->verticalScrollBar();
    // Read before the resize changes the range. A chart that fits entirely has value and maximum
    // both 0 and counts as at the bottom.
    const bool at_bottom = bar->value() == bar->maximum();
    // Whole pixels per chart pixel, so that needles stay sharp.
    view_->set_zoom(zoom);
    if (at_bottom) {
        // The scroll bar's range follows the new size once the layout has run.
        scroll_->widget()->updateGeometry();
        // Set by hand because setValue() would clamp to the old maximum. With a 500-pixel
        // viewport, a view growing from 400 to 800 pixels moves the maximum from 0 to 300.
        bar->setRange(0, qMax(0, view_->height() - scroll_->viewport()->height()));
        bar->setValue(bar->maximum());
    }
}

void PreviewWindow::wheelEvent(QWheelEvent *event) {
    if (event->modifiers() & Qt::ControlModifier) {
        set_zoom(zoom() + (event->angleDelta().y() > 0 ? 1 : -1));
        event->accept();
        return;
    }
    QDialog::wheelEvent(event);
}

}  // namespace kolvar
