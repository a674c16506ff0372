// The road to the first frame does no more than the frame needs: registering the system's
// services does not connect to the system bus (a blocking handshake on the UI thread); the
// network source connects on its first read, which runs off the UI thread. The "system bus" here
// is a socket of the test's own that counts connections and hangs up on each.
#include "platform/services.h"

#include <QCoreApplication>
#include <QDir>
#include <QtTest>

#include <atomic>
#include <cstring>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace zel;

namespace {

QString busPath()
{
    return QDir::temp().filePath(
        QStringLiteral("tst_startup_services-%1.bus").arg(QCoreApplication::applicationPid()));
}

// Accepts on its own thread, so that a client blocked on the UI thread still gets its answer.
class HangingUpBus
{
public:
    bool listen(const QString& path)
    {
        const QByteArray raw = QFile::encodeName(path);
        ::unlink(raw.constData());
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (std::size_t(raw.size()) >= sizeof address.sun_path)
            return false;
        std::memcpy(address.sun_path, raw.constData(), std::size_t(raw.size()));
        m_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || ::listen(m_fd, 8) != 0)
            return false;
        m_path = raw;
        m_thread = std::thread([this] {
            for (;;) {
                const int connection = ::accept(m_fd, nullptr, nullptr);
                if (connection < 0)
                    return;
                ++m_connections;
                ::close(connection);
            }
        });
        return true;
    }

    ~HangingUpBus()
    {
        if (m_thread.joinable()) {
            ::shutdown(m_fd, SHUT_RDWR);
            m_thread.join();
        }
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_path.isEmpty())
            ::unlink(m_path.constData());
    }

    int connections() const { return m_connections; }

private:
    int m_fd = -1;
    QByteArray m_path;
    std::atomic<int> m_connections = 0;
    std::thread m_thread;
};

} // namespace

class TestStartupServices : public QObject
{
    Q_OBJECT

    HangingUpBus m_bus;

private slots:
    void initTestCase() { QVERIFY(m_bus.listen(busPath())); }

    void cleanupTestCase() { services::clear(); }

    void registeringConnectsToNoBus()
    {
        services::registerAll(services::systemRegistrations());
        QCoreApplication::processEvents();
        QCOMPARE(m_bus.connections(), 0);
    }

    void firstReadConnects()
    {
        const std::shared_ptr<pc_network::NetworkSource> source = services::networkSource();
        std::thread reader([source] { source->read(); });
        reader.join();
        QVERIFY(m_bus.connections() >= 1);
    }
};

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // Before anything asks Qt D-Bus for the system bus.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + QFile::encodeName(busPath()));
    TestStartupServices test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_startup_services.moc"
