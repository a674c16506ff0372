// The window's shortcuts.
#include "window_shortcuts.h"

#include "navigator.h"

namespace zel {

// Holds the facts that decide whether going back applies, and turns key actions into navigator or
// window requests.
WindowShortcuts::WindowShortcuts(QObject* parent) : QObject(parent)
{}

void WindowShortcuts::setDepth(int depth)
{
    if (depth == m_depth)
        return;
    m_depth = depth;
    // The derived canGoBack shares this signal, so a depth going from 1 to 2 makes bindings read
    // it again.
    emit changed();
}

void WindowShortcuts::setDialogOpen(bool open)
{
    if (open == m_dialogOpen)
        return;
    m_dialogOpen = open;
    emit changed();
}

void WindowShortcuts::setBackButtonShown(bool shown)
{
    if (shown == m_backButtonShown)
        return;
    m_backButtonShown = shown;
    emit changed();
}

void WindowShortcuts::back()
{
    if (canGoBack())
        Navigator::instance()->pop();
}

void WindowShortcuts::quit()
{
    emit closeRequested();
}

} // namespace zel
