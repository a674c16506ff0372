// What the window's keyboard shortcuts do, and when: Escape and Alt+Left go back like the title
// bar's back button, and only where that button is shown: never from a home screen (also one
// pushed above a finished setup, which shows the settings button there) and never past an open
// dialog (Escape then belongs to the dialog); Ctrl+Q closes the window, as its close button does,
// so a running setup stops the same way. The root QML binds the keys and the facts it knows.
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
    Q_PROPERTY(bool backButtonShown READ backButtonShown WRITE setBackButtonShown NOTIFY changed)
    Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY changed)

public:
    explicit WindowShortcuts(QObject* parent = nullptr);

    int depth() const { return m_depth; }
    void setDepth(int depth);
    bool dialogOpen() const { return m_dialogOpen; }
    void setDialogOpen(bool open);
    // Whether the current screen's title bar shows the back button.
    bool backButtonShown() const { return m_backButtonShown; }
    void setBackButtonShown(bool shown);

    static bool backApplies(int depth, bool dialogOpen, bool backButtonShown)
    {
        return depth > 1 && !dialogOpen && backButtonShown;
    }
    bool canGoBack() const { return backApplies(m_depth, m_dialogOpen, m_backButtonShown); }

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
    bool m_backButtonShown = false;
};

} // namespace zel
