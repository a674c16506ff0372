// The screens' own console diagnostics (the chosen network, a failed scan). Tests capture them.
#pragma once

#include <QString>

#include <functional>

namespace zel {

void printLine(const QString& line);
// An empty sink restores the console (standard output).
void setConsoleSink(std::function<void(const QString&)> sink);

} // namespace zel
