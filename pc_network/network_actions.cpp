// Decisions about moving this PC's WiFi adapter between access points of its own network.
#include "network_actions.h"

namespace pc_network {

namespace {

// Lets a reason be set inside a sentence that brings its own full stop: " Access denied. " becomes
// "Access denied". One made only of dots comes back empty, and the callers then leave out the
// colon too.
QString reasonWithoutFullStop(QString reason)
{
    reason = reason.trimmed();
    while (reason.endsWith(QLatin1Char('.')))
        reason.chop(1);
    return reason;
}

QString byHand(const QString& ssid)
{
    return QStringLiteral("Connect it to %1 on 2.4 GHz in the system's WiFi settings, then go "
                          "back and press Next.")
        .arg(ssid);
}

} // namespace

std::optional<HeardAccessPoint> strongest24GHz(const WifiConnection& connection)
{
    std::optional<HeardAccessPoint> strongest;
    for (const HeardAccessPoint& heard : connection.heard) {
        // The SSID is compared as raw bytes. An entry without an id is passed over, however
        // strong, because a connection request could not name it.
        if (heard.ssid != connection.ssid || bandOf(heard.frequencyMHz) != Band::band2_4GHz
            || heard.id.isEmpty())
            continue;
        // The first of equals: the system's own order breaks ties.
        if (!strongest || heard.strength > strongest->strength)
            strongest = heard;
    }
    return strongest;
}

bool offersBandMove(const NetworkSnapshot& snapshot, const std::optional<WifiConnection>& wifi)
{
    if (!snapshot.read || !snapshot.wifi || !snapshot.wifi->connected || !wifi)
        return false;
    // A frequency of 0 or outside the known bands gives Band::unknown, and so no offer.
    const Band band = bandOf(snapshot.wifi->frequencyMHz);
    if (band != Band::band5GHz && band != Band::band6GHz)
        return false;
    // Both readings must speak of the same network: the PC may have moved in between.
    if (snapshot.wifi->ssid.isEmpty() || wifi->ssid != snapshot.wifi->ssid)
        return false;
    // Both are what handBackFor() copies: without them the adapter could not be returned after the
    // move.
    if (wifi->device.isEmpty() || wifi->connection.isEmpty())
        return false;
    return strongest24GHz(*wifi).has_value();
}

HandBack handBackFor(const WifiConnection& connection)
{
    return HandBack{connection.device, connection.connection};
}

// The empty-SSID test keeps an unread name from matching another unread name.
bool uses24GHz(const NetworkSnapshot& snapshot, const QByteArray& ssid)
{
    return snapshot.wifi && snapshot.wifi->connected && !ssid.isEmpty()
           && snapshot.wifi->ssid == ssid
           && bandOf(snapshot.wifi->frequencyMHz) == Band::band2_4GHz;
}

QString bandMoveSentence(BandMoveOutcome outcome, const QByteArray& ssid, const QString& reason)
{
    // For display only: bytes that are not UTF-8 are replaced here, so networks are compared by
    // their bytes elsewhere.
    const QString name = QString::fromUtf8(ssid);
    switch (outcome) {
    case BandMoveOutcome::moved: return QStringLiteral("This PC now uses %1 on 2.4 GHz.").arg(name);
    case BandMoveOutcome::refused: {
        const QString said = reasonWithoutFullStop(reason);
        // The reason is filled in before byHand()'s finished text is appended, so a "%1" within
        // the reason cannot take the network's name. With "denied." the sentence reads "... to 2.4
        // GHz: denied. Connect it to ...".
        return QStringLiteral("The system did not move this PC to 2.4 GHz%1. ")
                   .arg(said.isEmpty() ? QString() : QStringLiteral(": ") + said)
               + byHand(name);
    }
    case BandMoveOutcome::notMoved:
        return QStringLiteral("The system did not move this PC to 2.4 GHz within 20 seconds. ")
               + byHand(name);
    }
    return {};
}

QString handBackFailureSentence(const QByteArray& ssid, const QString& reason)
{
    const QString said = reasonWithoutFullStop(reason);
    // Both values go in through one arg() call: chained calls would let a "%2" inside the SSID be
    // replaced by the reason.
    return QStringLiteral("This PC could not be handed back to its usual access point of %1%2; it "
                          "stays on 2.4 GHz until it reconnects.")
        .arg(QString::fromUtf8(ssid), said.isEmpty() ? QString() : QStringLiteral(": ") + said);
}

} // namespace pc_network
