// Puts fresh fakes in place of the platform services and captures the unhandled-error lines.
#pragma once

#include "fake_preference_store.h"
#include "fake_process_launcher.h"
#include "fake_url_opener.h"
#include "platform/services.h"
#include "platform/unhandled_errors.h"

#include <QStringList>

#include <memory>

namespace zel::testing {

struct AppTestFixture
{
    AppTestFixture()
    {
        services::clear();
        services::setPreferenceStore(preferences);
        services::setUrlOpener(urlOpener);
        services::setProcessLauncher(processLauncher);
        setUnhandledErrorSink([this](const QString& line) { unhandled << line; });
    }

    ~AppTestFixture()
    {
        setUnhandledErrorSink({});
        services::clear();
    }

    AppTestFixture(const AppTestFixture&) = delete;
    AppTestFixture& operator=(const AppTestFixture&) = delete;

    std::shared_ptr<FakePreferenceStore> preferences = std::make_shared<FakePreferenceStore>();
    std::shared_ptr<FakeUrlOpener> urlOpener = std::make_shared<FakeUrlOpener>();
    std::shared_ptr<FakeProcessLauncher> processLauncher = std::make_shared<FakeProcessLauncher>();
    QStringList unhandled;
};

} // namespace zel::testing
