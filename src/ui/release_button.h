#pragma once

// A save button that acts on the release of the left mouse button and on
// nothing else.

#include <QPushButton>

namespace viloris {

class ReleaseButton final : public QPushButton {
    Q_OBJECT
public:
    explicit ReleaseButton(const QString &text, QWidget *parent = nullptr);

signals:
    // The left button was released after a press on this button, wherever
    // the pointer is at the release: the press grabs the mouse, so the
    // release comes here even after the pointer was dragged off. Keyboard
    // activation (Space, Enter) never emits it, and clicked() is not used.
    void left_released();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // Set by a left press here. A release without it (the pointer let go
    // over the button after pressing in a dialog that has since closed)
    // must not start a save.
    bool left_pressed_ = false;
};

} // namespace viloris
