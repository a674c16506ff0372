// One RTM_GETNEIGH dump per read, bounded in time: a table that cannot be read is an empty one.
#include "netlink_neighbours.h"

#include "native/linux/netlink_socket.h"

#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstring>

namespace pc_network {

namespace {

using netlink::readAt;

// Tests the bits one by one in a fixed order, so the order decides a mixed word: NUD_REACHABLE
// with NUD_STALE (0x02 | 0x04 = 0x06) gives reachable. A word with none of these bits, such as 0,
// gives unknown.
NeighbourState stateOf(std::uint16_t nud)
{
    // A state word holds one state bit; the strongest claim wins should there be several.
    if (nud & NUD_PERMANENT)
        return NeighbourState::permanent;
    if (nud & NUD_NOARP)
        return NeighbourState::noArp;
    if (nud & NUD_REACHABLE)
        return NeighbourState::reachable;
    if (nud & NUD_PROBE)
        return NeighbourState::probe;
    if (nud & NUD_DELAY)
        return NeighbourState::delay;
    if (nud & NUD_STALE)
        return NeighbourState::stale;
    if (nud & NUD_FAILED)
        return NeighbourState::failed;
    if (nud & NUD_INCOMPLETE)
        return NeighbourState::incomplete;
    return NeighbourState::unknown;
}

// Turns one RTM_NEWNEIGH message into at most one entry. The fixed header gives the state and
// decides whether the message concerns us; the address and the MAC come from attributes, in
// whatever order they stand.
void parseNeighbour(std::span<const std::byte> payload, int interfaceIndex,
                    std::vector<NeighbourEntry>& entries)
{
    if (payload.size() < sizeof(ndmsg))
        return;
    const auto header = readAt<ndmsg>(payload, 0);
    if (header.ndm_family != AF_INET || header.ndm_ifindex != interfaceIndex)
        return;
    NeighbourEntry entry;
    entry.state = stateOf(header.ndm_state);
    bool haveAddress = false;
    bool haveMac = false;
    netlink::forEachAttribute(
        payload, NLMSG_ALIGN(sizeof(ndmsg)), [&](unsigned type, std::span<const std::byte> data) {
            if (type == NDA_DST && data.size() == 4) {
                std::uint8_t bytes[4];
                std::memcpy(bytes, data.data(), 4);
                entry.address = std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16
                                | std::uint32_t(bytes[2]) << 8 | bytes[3];
                haveAddress = true;
            } else if (type == NDA_LLADDR && data.size() == entry.mac.size()) {
                std::memcpy(entry.mac.data(), data.data(), entry.mac.size());
                haveMac = true;
            }
        });
    // Both parts are needed. A neighbour still being resolved normally has no NDA_LLADDR, and a
    // hardware address of another length was passed over above, so neither makes an entry with an
    // unset MAC.
    if (haveAddress && haveMac)
        entries.push_back(entry);
}

// Numbers the dumps of this table, apart from the counter used for links. Every read opens a
// socket of its own, so equal numbers in the two counters do not meet on one socket.
std::atomic<std::uint32_t> nextSequence{1};

} // namespace

DumpProgress parseNeighbourDump(std::span<const std::byte> batch, int interfaceIndex,
                                std::uint32_t sequence, std::vector<NeighbourEntry>& entries)
{
    return netlink::walkDump(batch, sequence, RTM_NEWNEIGH,
                             [&](std::span<const std::byte> payload) {
                                 parseNeighbour(payload, interfaceIndex, entries);
                             });
}

std::vector<NeighbourEntry> NetlinkNeighbourTable::read(int interfaceIndex)
{
    std::vector<NeighbourEntry> entries;
    const netlink::NetlinkSocket socket;
    if (!socket.valid())
        return entries;

    // The kernel filters by the NDA_IFINDEX attribute; the parser filters again, since older
    // kernels ignore it.
    struct
    {
        nlmsghdr header;
        ndmsg neighbour;
        rtattr attribute;
        std::uint32_t index;
    } request{};
    // The struct is sent as it lies in memory, so padding inside it would shift the attribute away
    // from where the kernel looks. The sizes add up as 16 for the header, 12 for ndmsg and 8 for
    // the attribute: 36 bytes.
    static_assert(sizeof(request)
                  == NLMSG_ALIGN(NLMSG_HDRLEN + NLMSG_ALIGN(sizeof(ndmsg)) + RTA_LENGTH(4)));
    const std::uint32_t sequence = nextSequence.fetch_add(1);
    request.header.nlmsg_len = sizeof(request);
    request.header.nlmsg_type = RTM_GETNEIGH;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = sequence;
    request.neighbour.ndm_family = AF_INET;
    request.neighbour.ndm_ifindex = interfaceIndex;
    request.attribute.rta_type = NDA_IFINDEX;
    // An attribute's length counts its own 4-byte header as well as the value, so this is 8, not
    // 4.
    request.attribute.rta_len = RTA_LENGTH(sizeof(std::uint32_t));
    request.index = std::uint32_t(interfaceIndex);

    // A request that cannot be sent gives the same empty list as a table without neighbours; the
    // caller cannot tell the two apart.
    if (!socket.send(std::as_bytes(std::span(&request, 1))))
        return entries;

    // A dump cut short still gives the entries it brought.
    netlink::receiveDump(socket, [&](std::span<const std::byte> batch) {
        return parseNeighbourDump(batch, interfaceIndex, sequence, entries);
    });
    return entries;
}

std::unique_ptr<NeighbourTable> systemNeighbourTable()
{
    return std::make_unique<NetlinkNeighbourTable>();
}

} // namespace pc_network
