/*
 * Paints the pixmap, signals presses and can drag its window. A set dragOffset_ means a drag is
 * running.
 */
#include "platform/linux/picture_box.h"

#include <QMouseEvent>
#include <QPainter>

namespace qv {

PictureBox::PictureBox(QWidget* parent) : QWidget(parent) {}

void PictureBox::setPixmap(const QPixmap& pixmap) {
    pixmap_ = pixmap;
    QWidget::update();
}

void PictureBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, pixmap_);
}

void PictureBox::mousePressEvent(QMouseEvent* event) {
    event->accept();
    emit pressed(event->button(), event->position().toPoint());
}

void PictureBox::beginManualDrag(const QPoint& globalPress) {
    // Pressing at (500, 300) with the frame at (480, 280) stores (20, 20); a move to (510, 300)
    // then puts the frame at (490, 280).
    dragOffset_ = globalPress - window()->frameGeometry().topLeft();
}

void PictureBox::mouseMoveEvent(QMouseEvent* event) {
    if (!dragOffset_) return;
    // The release may have gone elsewhere, so a move without the left button ends the drag too.
    if (!(event->buttons() & Qt::LeftButton)) {
        dragOffset_.reset();
        return;
    }
    window()->move(event->globalPosition().toPoint() - *dragOffset_);
}

void PictureBox::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) dragOffset_.reset();
}

}  // namespace qv
