// Asks the Linux kernel which interface a datagram to one IPv4 address leaves through: a
// netlink RTM_GETROUTE request, answered by the same lookup a send would make (policy rules
// included), and open to unprivileged processes.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace pc_network::netlink {

struct RouteAnswer
{
    enum class Status {
        found,
        noRoute, // the kernel answered with an error such as ENETUNREACH
        failed, // no answer: the socket could not be made, or the time ran out
    };
    Status status = Status::failed;
    int interfaceIndex = 0; // when found

    friend bool operator==(const RouteAnswer&, const RouteAnswer&) = default;
};

// `destination` in host order. Waits at most `timeout` for the kernel's answer; never throws.
RouteAnswer routeTowards(std::uint32_t destination,
                         std::chrono::milliseconds timeout = std::chrono::milliseconds(1000));

// The router that a datagram to `destination` leaving through that interface goes through;
// absent when the route is on-link, there is none through it, or the kernel does not answer.
std::optional<std::uint32_t>
gatewayTowards(std::uint32_t destination, int interfaceIndex,
               std::chrono::milliseconds timeout = std::chrono::milliseconds(1000));

} // namespace pc_network::netlink
