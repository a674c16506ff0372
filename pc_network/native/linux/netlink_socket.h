// What the route lookup and the neighbour table share: a NETLINK_ROUTE socket that sends one
// request to the kernel and receives its answers, bounded in time, and reads of the answers'
// bytes that stay within their bounds.
#pragma once

#include <chrono>
#include <linux/rtnetlink.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

namespace pc_network::netlink {

// Closed on every way out. Any process may open one: reading routes and neighbours needs no
// privilege.
class NetlinkSocket
{
public:
    NetlinkSocket();
    ~NetlinkSocket();
    NetlinkSocket(const NetlinkSocket&) = delete;
    NetlinkSocket& operator=(const NetlinkSocket&) = delete;

    // False when the socket could not be made or bound.
    bool valid() const { return m_fd >= 0; }
    // The port the kernel addresses its answers to.
    std::uint32_t portId() const { return m_portId; }

    bool send(std::span<const std::byte> request) const;
    // The next datagram from the kernel (others are skipped), waiting at most `wait`; absent
    // when none came or the socket failed.
    std::optional<std::span<const std::byte>> receive(std::span<std::byte> buffer,
                                                      std::chrono::microseconds wait) const;

private:
    int m_fd = -1;
    std::uint32_t m_portId = 0;
};

template <typename T>
T readAt(std::span<const std::byte> bytes, std::size_t offset)
{
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

// Calls visit(type, data) for each route attribute from `offset` on, and stops at the first one
// that does not fit in the payload.
template <typename Visit>
void forEachAttribute(std::span<const std::byte> payload, std::size_t offset, Visit visit)
{
    while (offset + sizeof(rtattr) <= payload.size()) {
        const auto attribute = readAt<rtattr>(payload, offset);
        if (attribute.rta_len < sizeof(rtattr) || offset + attribute.rta_len > payload.size())
            return;
        visit(attribute.rta_type,
              payload.subspan(offset + RTA_LENGTH(0), attribute.rta_len - RTA_LENGTH(0)));
        offset += RTA_ALIGN(attribute.rta_len);
    }
}

} // namespace pc_network::netlink
