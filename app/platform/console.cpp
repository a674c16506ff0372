// Console output for the screens.
#include "console.h"

#include <cstdio>

namespace zel {

namespace {

// Sends each line to the installed sink, or to standard output in the local encoding when the sink
// is empty, flushing so the line appears at once.
std::function<void(const QString&)>& sink()
{
    static std::function<void(const QString&)> current;
    return current;
}

} // namespace

void setConsoleSink(std::function<void(const QString&)> newSink)
{
    sink() = std::move(newSink);
}

void printLine(const QString& line)
{
    if (sink()) {
        sink()(line);
        return;
    }
    std::fprintf(stdout, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
}

} // namespace zel
