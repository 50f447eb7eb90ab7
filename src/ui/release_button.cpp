#include "ui/release_button.h"

#include <QMouseEvent>

namespace viloris {

ReleaseButton::ReleaseButton(const QString &text, QWidget *parent)
    : QPushButton(text, parent)
{
}

void ReleaseButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        left_pressed_ = true;
    QPushButton::mousePressEvent(event);
}

void ReleaseButton::mouseReleaseEvent(QMouseEvent *event)
{
    // The base class first lets the button spring back up, so it is not
    // drawn pressed while the command's dialog is open.
    QPushButton::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !left_pressed_)
        return;
    left_pressed_ = false;
    emit left_released();
}

} // namespace viloris
