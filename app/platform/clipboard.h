// The system clipboard, behind an interface so that tests read what the app put there.
#pragma once

#include <QString>

namespace zel {

class Clipboard
{
public:
    virtual ~Clipboard() = default;
    virtual void setText(const QString& text) = 0;
};

// The desktop's clipboard (QGuiApplication's); the UI thread only.
class SystemClipboard final : public Clipboard
{
public:
    void setText(const QString& text) override;
};

} // namespace zel
