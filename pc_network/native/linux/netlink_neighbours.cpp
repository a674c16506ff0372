// One RTM_GETNEIGH dump per read, bounded in time: a table that cannot be read is an empty one.
#include "netlink_neighbours.h"

#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace pc_network {

namespace {

template <typename T>
T readAt(std::span<const std::byte> bytes, std::size_t offset)
{
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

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
    std::size_t offset = NLMSG_ALIGN(sizeof(ndmsg));
    while (offset + sizeof(rtattr) <= payload.size()) {
        const auto attribute = readAt<rtattr>(payload, offset);
        if (attribute.rta_len < sizeof(rtattr) || offset + attribute.rta_len > payload.size())
            break;
        const std::size_t dataLength = attribute.rta_len - RTA_LENGTH(0);
        const std::size_t data = offset + RTA_LENGTH(0);
        if (attribute.rta_type == NDA_DST && dataLength == 4) {
            std::uint8_t bytes[4];
            std::memcpy(bytes, payload.data() + data, 4);
            entry.address = std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16
                            | std::uint32_t(bytes[2]) << 8 | bytes[3];
            haveAddress = true;
        } else if (attribute.rta_type == NDA_LLADDR && dataLength == entry.mac.size()) {
            std::memcpy(entry.mac.data(), payload.data() + data, entry.mac.size());
            haveMac = true;
        }
        offset += RTA_ALIGN(attribute.rta_len);
    }
    if (haveAddress && haveMac)
        entries.push_back(entry);
}

// Closes the socket on every way out.
class NetlinkSocket
{
public:
    NetlinkSocket() : m_fd(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE)) {}
    ~NetlinkSocket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    NetlinkSocket(const NetlinkSocket&) = delete;
    NetlinkSocket& operator=(const NetlinkSocket&) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

std::atomic<std::uint32_t> nextSequence{1};

} // namespace

DumpProgress parseNeighbourDump(std::span<const std::byte> batch, int interfaceIndex,
                                std::uint32_t sequence, std::vector<NeighbourEntry>& entries)
{
    std::size_t offset = 0;
    while (offset + sizeof(nlmsghdr) <= batch.size()) {
        const auto header = readAt<nlmsghdr>(batch, offset);
        if (header.nlmsg_len < sizeof(nlmsghdr) || offset + header.nlmsg_len > batch.size())
            return DumpProgress::failed;
        if (header.nlmsg_seq == sequence) {
            if (header.nlmsg_type == NLMSG_DONE)
                return DumpProgress::done;
            if (header.nlmsg_type == NLMSG_ERROR)
                return DumpProgress::failed;
            if (header.nlmsg_type == RTM_NEWNEIGH) {
                parseNeighbour(
                    batch.subspan(offset + NLMSG_HDRLEN, header.nlmsg_len - NLMSG_HDRLEN),
                    interfaceIndex, entries);
            }
        }
        offset += NLMSG_ALIGN(header.nlmsg_len);
    }
    return DumpProgress::more;
}

std::vector<NeighbourEntry> NetlinkNeighbourTable::read(int interfaceIndex)
{
    using Clock = std::chrono::steady_clock;
    std::vector<NeighbourEntry> entries;
    NetlinkSocket socket;
    if (socket.fd() < 0)
        return entries;
    const timeval timeout{0, 200 * 1000};
    ::setsockopt(socket.fd(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));

    // The kernel filters by the NDA_IFINDEX attribute; the parser filters again, since older
    // kernels ignore it.
    struct
    {
        nlmsghdr header;
        ndmsg neighbour;
        rtattr attribute;
        std::uint32_t index;
    } request{};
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
    request.attribute.rta_len = RTA_LENGTH(sizeof(std::uint32_t));
    request.index = std::uint32_t(interfaceIndex);

    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(socket.fd(), &request, sizeof(request), 0, reinterpret_cast<sockaddr*>(&kernel),
                 sizeof(kernel))
        < 0)
        return entries;

    // A table of a few thousand entries takes a handful of batches; a kernel that never ends
    // the dump costs at most this long.
    const auto deadline = Clock::now() + std::chrono::milliseconds(500);
    alignas(nlmsghdr) static thread_local std::byte buffer[64 * 1024];
    while (Clock::now() < deadline) {
        const ssize_t received = ::recv(socket.fd(), buffer, sizeof(buffer), 0);
        if (received < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        const DumpProgress progress =
            parseNeighbourDump(std::span<const std::byte>(buffer, std::size_t(received)),
                               interfaceIndex, sequence, entries);
        if (progress != DumpProgress::more)
            break;
    }
    return entries;
}

std::unique_ptr<NeighbourTable> systemNeighbourTable()
{
    return std::make_unique<NetlinkNeighbourTable>();
}

} // namespace pc_network
