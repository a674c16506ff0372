// Where the app keeps its files.
#pragma once

#include <QString>

namespace zel {

class PathLookup
{
public:
    virtual ~PathLookup() = default;
    // A folder the app may write to; made when it does not exist yet.
    virtual QString applicationSupportDirectory() const = 0;
};

class StandardPathLookup final : public PathLookup
{
public:
    QString applicationSupportDirectory() const override;
};

} // namespace zel
