// URL opener for tests: records what it was asked and answers canOpen as told.
#pragma once

#include "platform/url_opener.h"

#include <QStringList>

namespace zel::testing {

class FakeUrlOpener final : public UrlOpener
{
public:
    QFuture<bool> canOpen(const QString& url) override
    {
        canOpenRequests << url;
        return QtFuture::makeReadyFuture(canOpenAnswer);
    }

    QFuture<bool> open(const QString& url) override
    {
        opened << url;
        return QtFuture::makeReadyFuture(true);
    }

    bool canOpenAnswer = true;
    QStringList canOpenRequests;
    QStringList opened;
};

} // namespace zel::testing
