// The RTM_GETROUTE request and the reading of its answer. The answer is read field by field with
// memcpy: a receive buffer gives no alignment guarantee for the kernel's structures.
#include "native/linux/netlink_route.h"

#include <arpa/inet.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

namespace pc_network::netlink {

namespace {

using Clock = std::chrono::steady_clock;

class Socket
{
public:
    Socket() : m_fd(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE)) {}
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    int fd() const { return m_fd; }

private:
    int m_fd;
};

constexpr std::size_t netlinkAlign(std::size_t length)
{
    return (length + NLMSG_ALIGNTO - 1) & ~std::size_t(NLMSG_ALIGNTO - 1);
}

template <typename T>
T readAt(const unsigned char* bytes)
{
    T value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

template <typename T>
void writeAt(unsigned char* bytes, const T& value)
{
    std::memcpy(bytes, &value, sizeof value);
}

constexpr std::size_t headerSize = netlinkAlign(sizeof(nlmsghdr));
constexpr std::size_t routeSize = netlinkAlign(sizeof(rtmsg));
constexpr std::size_t attributeSize = netlinkAlign(sizeof(rtattr));
constexpr std::size_t requestSize = headerSize + routeSize + attributeSize + sizeof(std::uint32_t);

std::array<unsigned char, requestSize> request(std::uint32_t destination, std::uint32_t sequence)
{
    std::array<unsigned char, requestSize> bytes{};
    nlmsghdr header{};
    header.nlmsg_len = requestSize;
    header.nlmsg_type = RTM_GETROUTE;
    header.nlmsg_flags = NLM_F_REQUEST;
    header.nlmsg_seq = sequence;
    writeAt(bytes.data(), header);

    rtmsg route{};
    route.rtm_family = AF_INET;
    route.rtm_dst_len = 32;
    writeAt(bytes.data() + headerSize, route);

    rtattr attribute{};
    attribute.rta_len = attributeSize + sizeof(std::uint32_t);
    attribute.rta_type = RTA_DST;
    writeAt(bytes.data() + headerSize + routeSize, attribute);
    writeAt(bytes.data() + headerSize + routeSize + attributeSize, htonl(destination));
    return bytes;
}

// RTA_OIF of an RTM_NEWROUTE payload (the bytes after the netlink header).
std::optional<int> outputInterface(const unsigned char* payload, std::size_t length)
{
    if (length < routeSize)
        return std::nullopt;
    std::size_t offset = routeSize;
    while (offset + sizeof(rtattr) <= length) {
        const auto attribute = readAt<rtattr>(payload + offset);
        if (attribute.rta_len < sizeof(rtattr) || offset + attribute.rta_len > length)
            return std::nullopt;
        if (attribute.rta_type == RTA_OIF && attribute.rta_len >= attributeSize + sizeof(int))
            return readAt<int>(payload + offset + attributeSize);
        offset += netlinkAlign(attribute.rta_len);
    }
    return std::nullopt;
}

// The answer to our request among the messages of one datagram; absent when it is not there.
std::optional<RouteAnswer> answerIn(const unsigned char* bytes, std::size_t length,
                                    std::uint32_t sequence, std::uint32_t portId)
{
    std::size_t offset = 0;
    while (offset + sizeof(nlmsghdr) <= length) {
        const auto header = readAt<nlmsghdr>(bytes + offset);
        if (header.nlmsg_len < sizeof(nlmsghdr) || offset + header.nlmsg_len > length)
            return std::nullopt;
        const unsigned char* payload = bytes + offset + headerSize;
        const std::size_t payloadLength =
            header.nlmsg_len > headerSize ? header.nlmsg_len - headerSize : 0;
        if (header.nlmsg_seq == sequence && header.nlmsg_pid == portId) {
            if (header.nlmsg_type == NLMSG_ERROR && payloadLength >= sizeof(nlmsgerr)) {
                // An error code of 0 is an acknowledgement, which the answer itself follows.
                if (readAt<nlmsgerr>(payload).error != 0)
                    return RouteAnswer{RouteAnswer::Status::noRoute, 0};
            } else if (header.nlmsg_type == RTM_NEWROUTE) {
                const std::optional<int> index = outputInterface(payload, payloadLength);
                if (index && *index > 0)
                    return RouteAnswer{RouteAnswer::Status::found, *index};
                return RouteAnswer{RouteAnswer::Status::noRoute, 0};
            }
        }
        offset += netlinkAlign(header.nlmsg_len);
    }
    return std::nullopt;
}

bool setReceiveTimeout(int fd, std::chrono::microseconds remaining)
{
    const auto micros = std::max<std::int64_t>(remaining.count(), 1);
    timeval value{};
    value.tv_sec = time_t(micros / 1000000);
    value.tv_usec = suseconds_t(micros % 1000000);
    return ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value) == 0;
}

} // namespace

RouteAnswer routeTowards(std::uint32_t destination, std::chrono::milliseconds timeout)
{
    const RouteAnswer failed;
    const Socket socket;
    if (socket.fd() < 0)
        return failed;

    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    if (::bind(socket.fd(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
        return failed;
    socklen_t localLength = sizeof local;
    if (::getsockname(socket.fd(), reinterpret_cast<sockaddr*>(&local), &localLength) != 0)
        return failed;

    const std::uint32_t sequence = std::uint32_t(Clock::now().time_since_epoch().count()) | 1u;
    const auto bytes = request(destination, sequence);
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(socket.fd(), bytes.data(), bytes.size(), 0,
                 reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel)
        != ssize_t(bytes.size())) {
        return failed;
    }

    const Clock::time_point deadline = Clock::now() + timeout;
    std::array<unsigned char, 16384> buffer{};
    // Each turn reads one datagram; only stray datagrams from elsewhere make more than one.
    for (int turn = 0; turn < 64; ++turn) {
        const auto remaining =
            std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
        if (remaining.count() <= 0 || !setReceiveTimeout(socket.fd(), remaining))
            return failed;
        sockaddr_nl from{};
        socklen_t fromLength = sizeof from;
        const ssize_t received = ::recvfrom(socket.fd(), buffer.data(), buffer.size(), 0,
                                            reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (received < 0) {
            if (errno == EINTR)
                continue;
            return failed;
        }
        if (from.nl_pid != 0)
            continue; // not from the kernel
        if (const auto answer =
                answerIn(buffer.data(), std::size_t(received), sequence, local.nl_pid)) {
            return *answer;
        }
    }
    return failed;
}

} // namespace pc_network::netlink
