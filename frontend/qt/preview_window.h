// The preview of a new pair: its knitting chart, zoomable and scrollable with row 1 at the
// bottom, and beside it the pair check's verdict and the chart's legend in the dialog's language.
#pragma once

#include <QDialog>
#include <QImage>

#include "core/pair_preview.h"

class QScrollArea;

namespace kolvar {

// The chart's pixels as a toolkit image.
QImage to_qimage(const inspect::Image &image);

// The chart at a whole number of screen pixels per chart pixel; only the part in view is
// painted, so that a long program's chart needs no picture of its zoomed size.
class ChartView : public QWidget {
    Q_OBJECT

  public:
    ChartView(QImage chart, QWidget *parent = nullptr);
    const QImage &chart() const { return chart_; }
    int zoom() const { return zoom_; }
    void set_zoom(int zoom);

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    QImage chart_;
    int zoom_ = 1;
};

class PreviewWindow : public QDialog {
    Q_OBJECT

  public:
    PreviewWindow(const core::PairPreview &preview, QWidget *parent = nullptr);
    int zoom() const;
    void set_zoom(int zoom);

  protected:
    void wheelEvent(QWheelEvent *event) override;

  private:
    QScrollArea *scroll_ = nullptr;
    ChartView *view_ = nullptr;
};

}  // namespace kolvar
