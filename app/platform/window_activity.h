// When the window has shown its first frame and when it becomes active again: the moments at
// which the home screen looks at the controller, without a timer of its own.
#pragma once

#include <QObject>

class QQuickWindow;

namespace zel {

// The app feeds it from its window (watchWindow); tests report the moments themselves.
class WindowActivity : public QObject
{
    Q_OBJECT
public:
    explicit WindowActivity(QObject* parent = nullptr);

    bool firstFrameShown() const { return m_firstFrameShown; }
    bool active() const { return m_active; }

    // Once; later calls change nothing.
    void reportFirstFrame();
    void reportActive(bool active);

signals:
    void firstFrame();
    // Active again after having been active and then inactive.
    void activatedAgain();

private:
    bool m_firstFrameShown = false;
    bool m_active = false;
    // The window's first activation at start is no return to it.
    bool m_beenActive = false;
};

// The window's first swapped frame (from the render thread, taken on this one) and its
// activation.
void watchWindow(WindowActivity& activity, QQuickWindow& window);

} // namespace zel
