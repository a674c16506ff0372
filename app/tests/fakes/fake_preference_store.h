// In-memory preference store for tests: writes can be made to fail.
#pragma once

#include "platform/preference_store.h"

#include <QHash>

#include <stdexcept>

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

    QFuture<void> setString(const QString& key, const QString& value) override
    {
        values.insert(key, value);
        ++writes;
        if (failWrites)
            return QtFuture::makeExceptionalFuture(
                std::make_exception_ptr(std::runtime_error("disk full")));
        return QtFuture::makeReadyFuture();
    }

    QHash<QString, QString> values;
    bool failWrites = false;
    int writes = 0;
};

} // namespace zel::testing
