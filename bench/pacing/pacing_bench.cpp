// Pacing benchmark: runs a provisioner for a while inside a network namespace, timestamps every
// broadcast as the kernel receives it, and prints the pace, the intervals, the start-up delay and
// the worker thread's CPU time. Run it through scripts/netns-run (the run-pacing-bench target).
// With --with-search, the search for new devices runs on the UI thread meanwhile, one search
// after another at the sweep's own pace, as a long wait runs it (only more often).
#include "new_devices.h"
#include "provisioner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QNetworkInterface>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <numeric>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

namespace {

std::int64_t realtimeNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

// Only loopback may be up: the benchmark broadcasts, and nothing may leave this machine.
bool insideOwnNamespace()
{
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        const bool up = interface.flags().testFlag(QNetworkInterface::IsUp);
        if (up && !interface.flags().testFlag(QNetworkInterface::IsLoopBack))
            return false;
    }
    return true;
}

// Receives on port 7001 in a thread of its own and keeps the kernel's arrival time of each
// datagram, so that neither event loop adds its latency to the figures.
class Receiver
{
public:
    bool open()
    {
        m_fd = socket(AF_INET, SOCK_DGRAM, 0);
        const int on = 1;
        setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        setsockopt(m_fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
        const timeval wake{0, 100'000};
        setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &wake, sizeof wake);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(7001);
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        if (bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            return false;
        m_thread = std::thread([this] { run(); });
        return true;
    }

    std::vector<std::int64_t> stop()
    {
        m_stop = true;
        m_thread.join();
        close(m_fd);
        std::lock_guard lock(m_mutex);
        return m_arrivals;
    }

private:
    void run()
    {
        char payload[1024];
        char control[256];
        while (!m_stop) {
            iovec buffer{payload, sizeof payload};
            msghdr message{};
            message.msg_iov = &buffer;
            message.msg_iovlen = 1;
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            if (recvmsg(m_fd, &message, 0) < 0)
                continue;
            std::int64_t arrival = realtimeNanoseconds();
            for (cmsghdr* header = CMSG_FIRSTHDR(&message); header;
                 header = CMSG_NXTHDR(&message, header)) {
                if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_TIMESTAMPNS) {
                    timespec stamp{};
                    std::memcpy(&stamp, CMSG_DATA(header), sizeof stamp);
                    arrival = std::int64_t{stamp.tv_sec} * 1'000'000'000 + stamp.tv_nsec;
                }
            }
            std::lock_guard lock(m_mutex);
            m_arrivals.push_back(arrival);
        }
    }

    int m_fd = -1;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::vector<std::int64_t> m_arrivals;
};

// CPU time of the thread with the given name, in nanoseconds, or -1.
std::int64_t threadCpuNanoseconds(const QByteArray& name)
{
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid + QStringLiteral("/comm")));
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != name)
            continue;
        QFile schedstat(tasks.filePath(tid + QStringLiteral("/schedstat")));
        if (schedstat.open(QIODevice::ReadOnly))
            return schedstat.readAll().split(' ').value(0).toLongLong();
    }
    return -1;
}

double percentile(std::vector<double> sorted, double fraction)
{
    const auto index =
        static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(sorted.size()))) - 1;
    return sorted[std::min(index, sorted.size() - 1)];
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    const bool withSearch = arguments.removeAll(QStringLiteral("--with-search")) > 0;
    const int seconds = arguments.isEmpty() ? 10 : arguments.first().toInt();
    if (!insideOwnNamespace()) {
        std::fprintf(stderr, "pacing-bench broadcasts: run it through scripts/netns-run\n");
        return 2;
    }
    if (seconds <= 0) {
        std::fprintf(stderr, "usage: pacing-bench [SECONDS] [--with-search]\n");
        return 2;
    }

    Receiver receiver;
    if (!receiver.open()) {
        std::fprintf(stderr, "cannot bind port 7001\n");
        return 1;
    }
    auto provisioner = wifi_enroll::Provisioner::espTouch();
    const auto request = wifi_enroll::ProvisioningRequest::fromStrings(QStringLiteral("garden"),
                                                                       QStringLiteral("12345678"));
    // The namespace's loopback stands in for the home LAN (a /24 of it, marked wired so that the
    // search's adapter rules let it through): the system's table, sockets and HTTP checks.
    pc_network::NewDeviceSearch search;
    int searches = 0;
    const pc_network::Adapter lan{QStringLiteral("lo"),
                                  QStringLiteral("lo"),
                                  QNetworkInterface::interfaceIndexFromName(QStringLiteral("lo")),
                                  {{0x7F000001u, 24}},
                                  pc_network::LinkType::wired,
                                  true};
    QObject::connect(&search, &pc_network::NewDeviceSearch::finished, &app, [&] {
        ++searches;
        search.search();
    });

    std::int64_t workerCpu = -1;
    const std::int64_t startedAt = realtimeNanoseconds();
    provisioner->start(request);
    if (withSearch) {
        search.recordBaseline(lan);
        search.search();
    }
    QTimer::singleShot(seconds * 1000, Qt::PreciseTimer, &app, [&] {
        workerCpu = threadCpuNanoseconds("wifi_enroll wor");
        provisioner->stop();
        search.cancel();
        app.quit();
    });
    app.exec();
    const std::int64_t stoppedAt = realtimeNanoseconds();
    const std::vector<std::int64_t> arrivals = receiver.stop();
    if (arrivals.size() < 2) {
        std::fprintf(stderr, "only %zu datagrams arrived\n", arrivals.size());
        return 1;
    }

    std::vector<double> intervals;
    for (std::size_t i = 1; i < arrivals.size(); ++i)
        intervals.push_back(static_cast<double>(arrivals[i] - arrivals[i - 1]) / 1e6);
    std::sort(intervals.begin(), intervals.end());
    const double mean = std::accumulate(intervals.begin(), intervals.end(), 0.0)
                        / static_cast<double>(intervals.size());
    const double spanSeconds = static_cast<double>(arrivals.back() - arrivals.front()) / 1e9;
    const double runSeconds = static_cast<double>(stoppedAt - startedAt) / 1e9;

    std::printf("run                     %.2f s, %zu datagrams\n", runSeconds, arrivals.size());
    if (withSearch)
        std::printf("new-device searches     %d ended during the run, one always running\n",
                    searches);
    else
        std::printf("new-device searches     none\n");
    std::printf("datagrams per second    %.2f (protocol maximum %.2f, one per 15 ms)\n",
                static_cast<double>(arrivals.size() - 1) / spanSeconds, 1000.0 / 15.0);
    std::printf("interval mean           %.3f ms\n", mean);
    std::printf("interval median         %.3f ms\n", percentile(intervals, 0.5));
    std::printf("interval 99th pct       %.3f ms\n", percentile(intervals, 0.99));
    std::printf("interval min            %.3f ms\n", intervals.front());
    std::printf("interval max            %.3f ms\n", intervals.back());
    std::printf("start to first datagram %.3f ms\n",
                static_cast<double>(arrivals.front() - startedAt) / 1e6);
    if (workerCpu >= 0)
        std::printf("worker CPU              %.3f ms per s (%.3f %% of a core)\n",
                    static_cast<double>(workerCpu) / 1e6 / runSeconds,
                    static_cast<double>(workerCpu) / 1e7 / runSeconds);
    else
        std::printf("worker CPU              unknown (worker thread not found)\n");
    return 0;
}
