// The desktop clipboard.
#include "clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

#include <stdexcept>

namespace zel {

// Puts text on the application's clipboard, and throws std::runtime_error when Qt has none to
// give, so callers must expect that.
void SystemClipboard::setText(const QString& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        throw std::runtime_error("The system clipboard is not available");
    clipboard->setText(text);
}

} // namespace zel
