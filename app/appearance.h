#pragma once

// The window's look: the skin beside the program.

#include <QObject>
#include <QString>

#include <functional>

class QWidget;

namespace tessarine {

// Applies the skin file x/o.cjs of programFolder to window when it exists;
// without it the window keeps its plain look. Throws Failure when the skin
// cannot be read or applied.
void applySkin(QWidget &window, const QString &programFolder);

// The pointer rule: the mouse moving over a push button shows the hand, over
// a resetting area (the window's own background, the frames, the labels and
// fields that reset) the arrow; over any other control the pointer stays as
// it was. While the window is busy nothing changes.
//
// A move counts for a watched control only when the mouse is on the control
// itself, not on one of its children: a move over an option button inside a
// frame leaves the pointer alone, even though Qt hands that move on to the
// frame.
class PointerRule : public QObject
{
public:
    enum class Pointer { Arrow, Hand };

    PointerRule(std::function<bool()> isBusy, std::function<void(Pointer)> setPointer,
                QObject *parent = nullptr);

    // Watches control (with mouse tracking, so moves without a button count).
    void showHandOver(QWidget *control);
    void resetOver(QWidget *control);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watch(QWidget *control, Pointer pointer);

    std::function<bool()> m_isBusy;
    std::function<void(Pointer)> m_setPointer;
};

} // namespace tessarine
