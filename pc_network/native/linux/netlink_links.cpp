// One RTM_GETLINK dump per read, bounded in time like the neighbour table's.
#include "native/linux/netlink_links.h"

#include "native/linux/netlink_socket.h"

#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <system_error>

namespace pc_network::netlink {

namespace {

// Each readLinks call takes its own number from here and hands it to the parser along with every
// batch, so that the messages of one dump can be told from others. Being atomic, it gives calls on
// different threads different numbers.
std::atomic<std::uint32_t> nextSequence{1};

// Cuts at the first NUL, since the kernel ends its names with one: the six bytes of "wlan0" and
// its NUL give "wlan0". Data without a NUL is taken whole, so the search stays inside the
// attribute.
QByteArray stringIn(std::span<const std::byte> data)
{
    QByteArray text(reinterpret_cast<const char*>(data.data()), qsizetype(data.size()));
    const qsizetype end = text.indexOf('\0');
    return end < 0 ? text : text.left(end);
}

// A radio shows a "wireless" or "phy80211" entry in sysfs. The name is the kernel's (at most 15
// bytes, no '/'), so it cannot leave the folder.
bool wirelessByName(const QByteArray& name)
{
    // The name is empty when the message carried no IFLA_IFNAME. An empty name or "." would make
    // the test look in /sys/class/net itself, and ".." in its parent.
    if (name.isEmpty() || name.contains('/') || name == "." || name == "..")
        return false;
    const std::filesystem::path base = std::filesystem::path("/sys/class/net") / name.toStdString();
    // With an error code, exists() reports a failed lookup as false instead of throwing, so a link
    // whose sysfs folder cannot be read counts as not wireless.
    std::error_code error;
    return std::filesystem::exists(base / "wireless", error)
           || std::filesystem::exists(base / "phy80211", error);
}

void parseLink(std::span<const std::byte> payload, std::map<int, LinkRecord>& links)
{
    if (payload.size() < sizeof(ifinfomsg))
        return;
    const auto info = readAt<ifinfomsg>(payload, 0);
    LinkRecord record;
    record.facts.arpType = info.ifi_type;
    record.facts.flags = info.ifi_flags;
    QByteArray name;
    // The attributes follow the fixed ifinfomsg, rounded up to netlink's 4-byte alignment. The
    // link kind lies one level deeper, inside IFLA_LINKINFO, whose data has no fixed part and so
    // is walked from 0. A link without that attribute keeps the default kind.
    forEachAttribute(payload, NLMSG_ALIGN(sizeof(ifinfomsg)),
                     [&](unsigned type, std::span<const std::byte> data) {
                         if (type == IFLA_IFNAME) {
                             name = stringIn(data);
                         } else if (type == IFLA_LINKINFO) {
                             forEachAttribute(
                                 data, 0, [&](unsigned nested, std::span<const std::byte> value) {
                                     if (nested == IFLA_INFO_KIND)
                                         record.facts.kind = stringIn(value);
                                 });
                         }
                     });
    record.name = QString::fromUtf8(name);
    record.facts.wireless = wirelessByName(name);
    // Keyed by interface index: a link that turns up twice in a dump keeps the later record.
    links[info.ifi_index] = record;
}

} // namespace

DumpProgress parseLinkDump(std::span<const std::byte> batch, std::uint32_t sequence,
                           std::map<int, LinkRecord>& links)
{
    return walkDump(batch, sequence, RTM_NEWLINK,
                    [&](std::span<const std::byte> payload) { parseLink(payload, links); });
}

std::map<int, LinkRecord> readLinks()
{
    std::map<int, LinkRecord> links;
    const NetlinkSocket socket;
    if (!socket.valid())
        return links;

    // The braces zero every field not set below, so no leftover bytes reach the kernel and no
    // single interface index is asked for.
    struct
    {
        nlmsghdr header;
        ifinfomsg info;
    } request{};
    const std::uint32_t sequence = nextSequence.fetch_add(1);
    request.header.nlmsg_len = sizeof(request);
    request.header.nlmsg_type = RTM_GETLINK;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = sequence;
    request.info.ifi_family = AF_UNSPEC;
    if (!socket.send(std::as_bytes(std::span(&request, 1))))
        return links;

    // An unfinished dump may lack the very link asked about: nothing is known then.
    const bool complete = receiveDump(socket, [&](std::span<const std::byte> batch) {
        return parseLinkDump(batch, sequence, links);
    });
    return complete ? links : std::map<int, LinkRecord>{};
}

} // namespace pc_network::netlink
