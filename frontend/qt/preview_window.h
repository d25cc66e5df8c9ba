// The preview of a new pair: its knitting chart, zoomable and scrollable with row 1 at the
// bottom, and beside it the pair check's verdict and the chart's legend in the dialog's language.
#pragma once

#include <QDialog>
#include <QImage>

#include "core/pair_preview.h"

class QLabel;
class QScrollArea;

namespace kolvar {

// The chart's pixels as a toolkit image.
QImage to_qimage(const inspect::Image &image);

class PreviewWindow : public QDialog {
    Q_OBJECT

  public:
    PreviewWindow(const core::PairPreview &preview, QWidget *parent = nullptr);
    int zoom() const { return zoom_; }
    void set_zoom(int zoom);

  protected:
    void wheelEvent(QWheelEvent *event) override;

  private:
    QImage chart_;
    int zoom_ = 1;
    QScrollArea *scroll_ = nullptr;
    QLabel *chart_label_ = nullptr;
};

}  // namespace kolvar
