// The RTM_GETROUTE request and the reading of its answer. The answer is read field by field with
// memcpy: a receive buffer gives no alignment guarantee for the kernel's structures.
#include "native/linux/netlink_route.h"

#include "native/linux/netlink_socket.h"

#include <arpa/inet.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace pc_network::netlink {

namespace {

using Clock = std::chrono::steady_clock;

// Both sizes are rounded up to netlink's 4-byte alignment: 16 for the message header and 12 for
// rtmsg. They mark where a message's payload starts and where the attributes start within that
// payload.
constexpr std::size_t headerSize = NLMSG_ALIGN(sizeof(nlmsghdr));
constexpr std::size_t routeSize = NLMSG_ALIGN(sizeof(rtmsg));

struct Request
{
    nlmsghdr header;
    rtmsg route;
    rtattr attribute;
    std::uint32_t destination;
};
static_assert(sizeof(Request) == headerSize + routeSize + RTA_LENGTH(sizeof(std::uint32_t)));

// The same, held to one outgoing interface ("ip route get ADDRESS oif DEV").
struct RequestThrough
{
    // The plain request comes first and unchanged, so the second attribute lands right behind the
    // first: 36 bytes and 8 more make 44.
    Request towards;
    rtattr attribute;
    std::int32_t interfaceIndex;
};
static_assert(sizeof(RequestThrough) == sizeof(Request) + RTA_LENGTH(sizeof(std::int32_t)));

// Builds a lookup for one address, given in host order. Without NLM_F_DUMP the kernel answers with
// the route it would choose, not with its table, and a prefix length of 32 makes the destination a
// single host.
Request request(std::uint32_t destination, std::uint32_t sequence)
{
    Request bytes{};
    bytes.header.nlmsg_len = sizeof(Request);
    bytes.header.nlmsg_type = RTM_GETROUTE;
    bytes.header.nlmsg_flags = NLM_F_REQUEST;
    bytes.header.nlmsg_seq = sequence;
    bytes.route.rtm_family = AF_INET;
    bytes.route.rtm_dst_len = 32;
    bytes.attribute.rta_len = RTA_LENGTH(sizeof(std::uint32_t));
    bytes.attribute.rta_type = RTA_DST;
    bytes.destination = htonl(destination);
    return bytes;
}

RequestThrough requestThrough(std::uint32_t destination, int interfaceIndex, std::uint32_t sequence)
{
    RequestThrough bytes{};
    bytes.towards = request(destination, sequence);
    // request() wrote the length of the shorter message, 36. Left so, the message would end before
    // RTA_OIF and the lookup would not be held to the interface.
    bytes.towards.header.nlmsg_len = sizeof(RequestThrough);
    bytes.attribute.rta_len = RTA_LENGTH(sizeof(std::int32_t));
    bytes.attribute.rta_type = RTA_OIF;
    bytes.interfaceIndex = interfaceIndex;
    return bytes;
}

struct RouteFields
{
    std::optional<int> index;
    std::optional<std::uint32_t> gateway; // host order
};

RouteFields routeFields(std::span<const std::byte> payload)
{
    RouteFields fields;
    if (payload.size() < routeSize)
        return fields;
    forEachAttribute(payload, routeSize, [&fields](unsigned type, std::span<const std::byte> data) {
        // The first attribute of each type wins, and one too short for its value is passed over,
        // so a field stays absent rather than holding a partial read.
        if (type == RTA_OIF && data.size() >= sizeof(int) && !fields.index)
            fields.index = readAt<int>(data, 0);
        if (type == RTA_GATEWAY && data.size() >= sizeof(std::uint32_t) && !fields.gateway)
            fields.gateway = ntohl(readAt<std::uint32_t>(data, 0));
    });
    return fields;
}

std::optional<int> outputInterface(std::span<const std::byte> payload)
{
    return routeFields(payload).index;
}

// The kernel's answer to our request among what the socket received: absent while it has not
// come; `fields` gets the route's own when it names one.
std::optional<RouteAnswer> answerIn(std::span<const std::byte> bytes, std::uint32_t sequence,
                                    std::uint32_t portId, RouteFields* fields = nullptr)
{
    std::size_t offset = 0;
    while (offset + sizeof(nlmsghdr) <= bytes.size()) {
        const auto header = readAt<nlmsghdr>(bytes, offset);
        // A length below the header's own size would make the payload size below wrap around, and
        // a length of 0 would keep the loop in place. One that runs past the received bytes cannot
        // be read whole. The walk ends at either.
        if (header.nlmsg_len < sizeof(nlmsghdr) || offset + header.nlmsg_len > bytes.size())
            return std::nullopt;
        const std::span<const std::byte> payload =
            bytes.subspan(offset + headerSize, header.nlmsg_len - headerSize);
        // The kernel's reply repeats the request's sequence number and carries the port id of the
        // socket that asked. Both must match; anything else is stepped over.
        if (header.nlmsg_seq == sequence && header.nlmsg_pid == portId) {
            if (header.nlmsg_type == NLMSG_ERROR && payload.size() >= sizeof(nlmsgerr)) {
                // An error of 0 is an acknowledgement, not a refusal, so the walk goes on to the
                // next message.
                if (readAt<nlmsgerr>(payload, 0).error != 0)
                    return RouteAnswer{RouteAnswer::Status::noRoute, 0};
            } else if (header.nlmsg_type == RTM_NEWROUTE) {
                // Filled before the interface is judged, so the fields may be set even when the
                // status is noRoute; callers must check the status first.
                if (fields)
                    *fields = routeFields(payload);
                const std::optional<int> index = outputInterface(payload);
                if (index && *index > 0)
                    return RouteAnswer{RouteAnswer::Status::found, *index};
                return RouteAnswer{RouteAnswer::Status::noRoute, 0};
            }
        }
        // Messages start on 4-byte boundaries: one of 37 bytes is followed by the next at 40.
        // Should the rounding go past the end, the loop condition stops the walk.
        offset += NLMSG_ALIGN(header.nlmsg_len);
    }
    return std::nullopt;
}

template <typename Bytes>
RouteAnswer ask(const NetlinkSocket& socket, const Bytes& bytes, std::uint32_t sequence,
                std::chrono::milliseconds timeout, RouteFields* fields)
{
    // Returned when sending or receiving fails or the turns run out. This is kept apart from
    // noRoute, which is given only after a matching reply from the kernel.
    const RouteAnswer failed;
    if (!socket.send(std::as_bytes(std::span(&bytes, 1))))
        return failed;

    // One deadline covers all turns: with a timeout of 500 ms, a stray datagram after 200 ms
    // leaves about 300 ms for the real answer.
    const Clock::time_point deadline = Clock::now() + timeout;
    alignas(nlmsghdr) std::array<std::byte, 16384> buffer{};
    // Each turn reads one datagram; only an answer to an earlier request makes more than one.
    for (int turn = 0; turn < 64; ++turn) {
        const auto received = socket.receive(
            buffer, std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()));
        if (!received)
            return failed;
        if (const auto answer = answerIn(*received, sequence, socket.portId(), fields))
            return *answer;
    }
    return failed;
}

// Takes the low 32 bits of the steady clock and sets the lowest one, so the number is never 0.
// Ticks 1000 and 1001 both give 1001, but each lookup has its own socket and the port id is
// compared too.
std::uint32_t newSequence()
{
    return std::uint32_t(Clock::now().time_since_epoch().count()) | 1u;
}

} // namespace

RouteAnswer routeTowards(std::uint32_t destination, std::chrono::milliseconds timeout)
{
    const NetlinkSocket socket;
    if (!socket.valid())
        return {};
    const std::uint32_t sequence = newSequence();
    return ask(socket, request(destination, sequence), sequence, timeout, nullptr);
}

std::optional<std::uint32_t> gatewayTowards(std::uint32_t destination, int interfaceIndex,
                                            std::chrono::milliseconds timeout)
{
    const NetlinkSocket socket;
    // An outgoing interface of 0 means no restriction to the kernel, which could then name a
    // router on some other adapter.
    if (!socket.valid() || interfaceIndex <= 0)
        return std::nullopt;
    const std::uint32_t sequence = newSequence();
    RouteFields fields;
    const RouteAnswer answer = ask(socket, requestThrough(destination, interfaceIndex, sequence),
                                   sequence, timeout, &fields);
    // The answer must also name the interface asked for; a route out of another one says nothing
    // about this adapter's router.
    if (answer.status != RouteAnswer::Status::found || fields.index != interfaceIndex)
        return std::nullopt;
    // Still absent when the route was found but has no RTA_GATEWAY, as for a destination reached
    // directly on the link.
    return fields.gateway;
}

} // namespace pc_network::netlink
