// Keeps what the app put on the clipboard.
#pragma once

#include "platform/clipboard.h"

#include <QStringList>

namespace zel::testing {

class FakeClipboard final : public Clipboard
{
public:
    void setText(const QString& text) override { texts << text; }

    QStringList texts;
};

} // namespace zel::testing
