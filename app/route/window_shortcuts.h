// What the window's keyboard shortcuts do, and when: Escape and Alt+Left go back like the title
// bar's back button, but only from a pushed screen and never past an open dialog (Escape then
// belongs to the dialog); Ctrl+Q closes the window, as its close button does, so a running
// setup stops the same way. The root QML binds the keys and the two facts it knows.
#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace zel {

class WindowShortcuts : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int depth READ depth WRITE setDepth NOTIFY changed)
    Q_PROPERTY(bool dialogOpen READ dialogOpen WRITE setDialogOpen NOTIFY changed)
    Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY changed)

public:
    explicit WindowShortcuts(QObject* parent = nullptr);

    int depth() const { return m_depth; }
    void setDepth(int depth);
    bool dialogOpen() const { return m_dialogOpen; }
    void setDialogOpen(bool open);

    static bool backApplies(int depth, bool dialogOpen) { return depth > 1 && !dialogOpen; }
    bool canGoBack() const { return backApplies(m_depth, m_dialogOpen); }

    // Pops the current screen through the navigator when going back applies; otherwise nothing.
    Q_INVOKABLE void back();
    Q_INVOKABLE void quit();

signals:
    void changed();
    // The window closes itself, exactly as through its close button.
    void closeRequested();

private:
    int m_depth = 0;
    bool m_dialogOpen = false;
};

} // namespace zel
