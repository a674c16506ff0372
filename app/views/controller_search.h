// The search for the controller by its hardware address as a screen runs it: the adapter chosen
// towards the stored address (never a VPN), the progress line and its share, and the sentence
// for each way it can end.
#pragma once

#include "controller_finder.h"
#include "lan_route.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>

namespace zel {

class ControllerSearch : public QObject
{
    Q_OBJECT
public:
    explicit ControllerSearch(QObject* parent = nullptr);
    ~ControllerSearch() override;

    // Starts a search towards the stored address (or the default route's network, when that is
    // not a usable address). A refusal ends it at once with `ended`. Throws when a service
    // cannot answer.
    void start(const QString& storedAddress, const pc_network::MacAddress& bssid);
    // No signal of the search follows.
    void cancel();

    bool running() const;
    QString progress() const { return m_progress; }
    // 0 to 1; negative while the share of the work done is not known.
    double fraction() const { return m_fraction; }

signals:
    void progressChanged();
    void found(const QString& address);
    // Not found, or refused: the sentence as read and as drawn.
    void ended(const QString& text, const QString& display);

private:
    void updateProgress();
    void onNotFound(pc_network::ControllerFinder::NotFoundReason reason);

    pc_network::Adapter m_adapter;
    std::uint32_t m_towards = 0;
    QString m_progress;
    double m_fraction = -1;
    std::unique_ptr<pc_network::ControllerFinder> m_finder;
};

} // namespace zel
