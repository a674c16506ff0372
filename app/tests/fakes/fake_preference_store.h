// In-memory preference store for tests: writes can be made to fail.
#pragma once

#include "platform/preference_store.h"

#include <QHash>

namespace zel::testing {

class FakePreferenceStore final : public PreferenceStore
{
public:
    std::optional<QString> getString(const QString& key) const override
    {
        const auto found = values.constFind(key);
        if (found == values.cend())
            return std::nullopt;
        return *found;
    }

    // A failed write changes nothing, as the real store.
    QFuture<void> setStrings(const PreferenceValues& written) override
    {
        writes += int(written.size());
        if (failWrites)
            return QtFuture::makeExceptionalFuture(std::make_exception_ptr(
                PreferenceWriteError("Could not save the setting: disk full", "the disk is full")));
        for (const auto& [key, value] : written)
            values.insert(key, value);
        return QtFuture::makeReadyFuture();
    }

    std::optional<QString> takeStartNotice() override
    {
        return std::exchange(startNotice, std::nullopt);
    }

    QHash<QString, QString> values;
    bool failWrites = false;
    // One per value written.
    int writes = 0;
    std::optional<QString> startNotice;
};

} // namespace zel::testing
