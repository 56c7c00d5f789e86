#pragma once
// A picture element: draws its image at the image's own size from the box's top-left corner
// (never scaled) and takes the mouse presses that fall on it.

#include <QPixmap>
#include <QPoint>
#include <QWidget>

#include <optional>

namespace qv {

class PictureBox : public QWidget {
    Q_OBJECT

  public:
    explicit PictureBox(QWidget* parent = nullptr);

    void setPixmap(const QPixmap& pixmap);
    const QPixmap& pixmap() const { return pixmap_; }

    /// Moves the top-level window with the mouse until the button is released; the stand-in
    /// for the system's move loop where the window system refuses to run one.
    void beginManualDrag(const QPoint& globalPress);

  signals:
    void pressed(Qt::MouseButton button, const QPoint& pos);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    QPixmap pixmap_;
    std::optional<QPoint> dragOffset_;  // press position relative to the window's top-left
};

}  // namespace qv
