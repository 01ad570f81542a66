// A picture drawn by the fit rule: at the largest size of its own aspect ratio that fits
// the widget, centred, on a background colour.
#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

namespace kestrel::ui {

class FittedPicture : public QWidget {
  Q_OBJECT

 public:
  FittedPicture(const QColor& background, const QSize& size, QWidget* parent = nullptr);

  // Kept and drawn at the next paint; a null image shows the background only.
  void SetPicture(QImage picture);
  const QImage& Picture() const { return picture_; }
  // The picture as the widget shows it, at the widget's size in pixels (background
  // included).
  QImage Rendered() const;

  QSize sizeHint() const override { return size_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void Draw(QPainter& painter, const QRect& area) const;

  QColor background_;
  QSize size_;
  QImage picture_;
};

}  // namespace kestrel::ui
