// "Find new devices" on the home screen while no address is stored: the hosts of this PC's
// network that serve a web page, not its router, each with "Use this address". With a record
// taken at a moment the caller picks (the AP road, as it joins the controller's network), only
// hosts that joined since count.
#pragma once

#include "new_devices.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace zel {

class NewDevicesState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool searching READ searching NOTIFY changed)
    // One map per host found, closest first, at most three: address, text as drawn.
    Q_PROPERTY(QVariantList offers READ offers NOTIFY changed)
    // How the last search ended when it offers nothing, or why an address was not saved; the
    // exact sentence and its drawn form. Empty otherwise.
    Q_PROPERTY(QString result READ result NOTIFY changed)
    Q_PROPERTY(QString resultDisplay READ resultDisplay NOTIFY changed)

public:
    explicit NewDevicesState(QObject* parent = nullptr);
    ~NewDevicesState() override;

    // How long a search after a record waits for this PC to hold an address on the recorded
    // network again: back from the controller's network, DHCP may take a few seconds.
    static constexpr std::chrono::seconds addressWait{15};

    bool searching() const { return m_addressWait.isActive() || (m_search && m_search->running()); }
    QVariantList offers() const;
    QString result() const { return m_result; }
    QString resultDisplay() const { return m_resultDisplay; }

    // Remembers the hosts that this PC's network (the adapter of its default route, never a
    // VPN) knows now: a later find() offers only hosts that joined since.
    Q_INVOKABLE void recordBaseline();
    Q_INVOKABLE void find();
    Q_INVOKABLE void cancel();
    // Stores the host's address and hardware address as a setup's answer would; `stored`
    // follows, or the reason it failed in `result`.
    Q_INVOKABLE void use(const QString& address);

signals:
    void changed();
    void stored(const QString& address);

private:
    std::optional<pc_network::Adapter> searchAdapter();
    void searchOnceAddressed();
    void onFinished(const QList<pc_network::NewDevice>& found,
                    pc_network::NewDeviceSearch::Outcome outcome);
    void setResult(const QString& text, const QString& display);

    std::unique_ptr<pc_network::NewDeviceSearch> m_search;
    pc_network::Adapter m_adapter;
    bool m_recorded = false;
    QTimer m_addressWait;
    std::int64_t m_addressWaitStarted = 0;
    std::vector<pc_network::NewDevice> m_offers;
    QString m_result;
    QString m_resultDisplay;
};

} // namespace zel
