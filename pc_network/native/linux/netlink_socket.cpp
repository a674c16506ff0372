// The netlink socket's system calls.
#include "native/linux/netlink_socket.h"

#include <linux/netlink.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace pc_network::netlink {

// Opens a routing netlink socket, sends requests to the kernel and waits for its answers within a
// time limit. The constructor ends with m_fd at -1 if any step fails, which is what valid()
// reports. The kernel picks the port during bind, and getsockname reads it back into m_portId.
NetlinkSocket::NetlinkSocket() : m_fd(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE))
{
    if (m_fd < 0)
        return;
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    socklen_t localLength = sizeof local;
    if (::bind(m_fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0
        || ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&local), &localLength) != 0) {
        ::close(m_fd);
        // Keeps the destructor from closing the same number twice; by then it may belong to
        // another file.
        m_fd = -1;
        return;
    }
    m_portId = local.nl_pid;
}

NetlinkSocket::~NetlinkSocket()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool NetlinkSocket::send(std::span<const std::byte> request) const
{
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    // A zero nl_pid addresses the kernel itself.
    return ::sendto(m_fd, request.data(), request.size(), 0,
                    reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel)
           == ssize_t(request.size());
}

std::optional<std::span<const std::byte>>
NetlinkSocket::receive(std::span<std::byte> buffer, std::chrono::microseconds wait) const
{
    using Clock = std::chrono::steady_clock;
    // One deadline covers all rounds, so signals and skipped datagrams do not start the wait
    // afresh.
    const Clock::time_point deadline = Clock::now() + wait;
    while (true) {
        const auto remaining =
            std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
        // A zero SO_RCVTIMEO means no time limit, so a spent deadline has to return before
        // setsockopt.
        if (remaining.count() <= 0)
            return std::nullopt;
        const auto micros = std::max<std::int64_t>(remaining.count(), 1);
        timeval timeout{};
        timeout.tv_sec = time_t(micros / 1000000);
        timeout.tv_usec = suseconds_t(micros % 1000000);
        if (::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) != 0)
            return std::nullopt;
        sockaddr_nl from{};
        socklen_t fromLength = sizeof from;
        const ssize_t received = ::recvfrom(m_fd, buffer.data(), buffer.size(), 0,
                                            reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (received < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (from.nl_pid != 0)
            continue; // not from the kernel
        // The span points into the caller's buffer and lasts until that buffer is reused.
        return buffer.first(std::size_t(received));
    }
}

} // namespace pc_network::netlink
