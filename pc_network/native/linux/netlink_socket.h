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

enum class DumpProgress { more, done, failed };

// Walks one received batch of a dump's answer: calls onMessage(payload) for each message of
// `type` that answers `sequence`; done at the kernel's NLMSG_DONE, failed at its error or at a
// header that does not fit the batch.
template <typename OnMessage>
DumpProgress walkDump(std::span<const std::byte> batch, std::uint32_t sequence, std::uint16_t type,
                      OnMessage onMessage)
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
            if (header.nlmsg_type == type)
                onMessage(batch.subspan(offset + NLMSG_HDRLEN, header.nlmsg_len - NLMSG_HDRLEN));
        }
        offset += NLMSG_ALIGN(header.nlmsg_len);
    }
    return DumpProgress::more;
}

// Receives a dump's batches and hands each to parseBatch until it says done or failed. A table
// of a few thousand entries takes a handful of batches; a kernel that never ends the dump costs
// at most 500 ms, and one that falls silent 200 ms. True when the dump was read to its end.
template <typename ParseBatch>
bool receiveDump(const NetlinkSocket& socket, ParseBatch parseBatch)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(500);
    alignas(nlmsghdr) static thread_local std::byte buffer[64 * 1024];
    while (Clock::now() < deadline) {
        const auto received = socket.receive(buffer, std::chrono::milliseconds(200));
        if (!received)
            return false;
        const DumpProgress progress = parseBatch(*received);
        if (progress != DumpProgress::more)
            return progress == DumpProgress::done;
    }
    return false;
}

} // namespace pc_network::netlink
