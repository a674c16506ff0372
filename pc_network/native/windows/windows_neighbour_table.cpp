// The neighbour table on Windows: IP Helper's, through the Qt-free reader.
#include "neighbour_table.h"
#include "neighbour_table_windows.h"

#include <exception>

namespace pc_network {

namespace {

// Matches the enumerators by name instead of casting, so the two enums need not share numeric
// values. A value outside the five cases leaves the switch and becomes unknown.
NeighbourState stateFrom(win32::NeighbourState state)
{
    switch (state) {
    case win32::NeighbourState::probe: return NeighbourState::probe;
    case win32::NeighbourState::delay: return NeighbourState::delay;
    case win32::NeighbourState::stale: return NeighbourState::stale;
    case win32::NeighbourState::reachable: return NeighbourState::reachable;
    case win32::NeighbourState::permanent: return NeighbourState::permanent;
    }
    return NeighbourState::unknown;
}

class WindowsNeighbourTable final : public NeighbourTable
{
public:
    std::vector<NeighbourEntry> read(int interfaceIndex) override
    {
        // Rejected before the cast below, which would turn -1 into a very large unsigned index.
        if (interfaceIndex <= 0)
            return {};
        // Only an allocation can fail here; an unreadable table is an empty one.
        try {
            const auto rows = win32::readNeighbours(static_cast<unsigned long>(interfaceIndex));
            // A table that could not be read and one without rows give the caller the same empty
            // vector.
            if (!rows)
                return {};
            std::vector<NeighbourEntry> entries;
            // Rows keep the order in which the reader delivered them; nothing is filtered here, so
            // a row of unknown state is passed on too.
            for (const win32::NeighbourEntry& row : *rows)
                entries.push_back({row.address, row.physicalAddress, stateFrom(row.state)});
            return entries;
        } catch (const std::exception&) {
            return {};
        }
    }
};

} // namespace

std::unique_ptr<NeighbourTable> systemNeighbourTable()
{
    return std::make_unique<WindowsNeighbourTable>();
}

} // namespace pc_network
