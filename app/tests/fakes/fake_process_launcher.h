// Process launcher for tests: records each command and can be told to fail the start.
#pragma once

#include "platform/process_launcher.h"

#include <QList>

#include <stdexcept>

namespace zel::testing {

class FakeProcessLauncher final : public ProcessLauncher
{
public:
    struct Run
    {
        QString command;
        QStringList arguments;
        bool operator==(const Run&) const = default;
    };

    void runCommand(const QString& command, const QStringList& arguments) override
    {
        runs << Run{command, arguments};
        if (failStarts)
            throw std::runtime_error("Could not start cmd.exe");
    }

    bool failStarts = false;
    QList<Run> runs;
};

} // namespace zel::testing
