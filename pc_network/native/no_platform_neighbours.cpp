// Platforms without a neighbour reader: the table is empty, so the finder only sweeps and finds
// nothing, which it says.
#include "neighbour_table.h"

namespace pc_network {

namespace {

class EmptyNeighbourTable final : public NeighbourTable
{
public:
    std::vector<NeighbourEntry> read(int) override { return {}; }
};

} // namespace

std::unique_ptr<NeighbourTable> systemNeighbourTable()
{
    return std::make_unique<EmptyNeighbourTable>();
}

} // namespace pc_network
