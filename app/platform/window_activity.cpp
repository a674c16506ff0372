// The window's first frame and activation.
#include "window_activity.h"

#include <QQuickWindow>

namespace zel {

WindowActivity::WindowActivity(QObject* parent) : QObject(parent)
{}

void WindowActivity::reportFirstFrame()
{
    if (m_firstFrameShown)
        return;
    // Set before the signal, so a slot that calls back in finds the frame already reported.
    m_firstFrameShown = true;
    emit firstFrame();
}

void WindowActivity::reportActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    if (!active)
        return;
    // Reports of true, false, true emit once, at the third: the first only sets m_beenActive, the
    // second only clears m_active.
    if (m_beenActive)
        emit activatedAgain();
    m_beenActive = true;
}

void watchWindow(WindowActivity& activity, QQuickWindow& window)
{
    // The window may be active already, and activeChanged tells only of later changes; without
    // this the next return would pass for the first activation.
    activity.reportActive(window.isActive());
    // frameSwapped comes from the render thread; the activity's thread takes it, once.
    QObject::connect(
        &window, &QQuickWindow::frameSwapped, &activity,
        [&activity] { activity.reportFirstFrame(); },
        Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    QObject::connect(&window, &QWindow::activeChanged, &activity,
                     [&activity, &window] { activity.reportActive(window.isActive()); });
}

} // namespace zel
