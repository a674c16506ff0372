// The home screen: opens the controller's web interface and the maker's site.
#pragma once

#include "controller_status.h"

#include <QFuture>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace zel {

// The maker's web site; its host is set at build time.
QString zelUrl();
QString zelHost();

// Opens http://<stored controller address>/ after asking whether it can be opened. Fails with
// "Could not launch <url>" when the opener says no; nothing is opened then.
QFuture<void> openControllerWebInterface();

// Opens the maker's site straight away; the opener's answer is ignored.
QFuture<void> openMakerSite();

class ControllerSearch;
class PreferenceStore;

// One per pushed home screen. Besides the card and the buttons it shows whether the controller
// answers at its stored address: checked after the window's first frame, whenever the screen
// becomes the top screen again, when the window becomes active again and on "Check again"; never
// on a timer. When the controller seems to have moved it offers the search from Settings.
class HomePageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString makerSiteText READ makerSiteText CONSTANT)
    // "Checking <ip>…" while a check runs; empty before the first check and without a stored
    // address: nothing is shown then.
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    // The same, the address isolated and on one line.
    Q_PROPERTY(QString statusDisplay READ statusDisplay NOTIFY statusChanged)
    Q_PROPERTY(bool checking READ checking NOTIFY statusChanged)
    Q_PROPERTY(bool canFind READ canFind NOTIFY searchChanged)
    Q_PROPERTY(bool searching READ searching NOTIFY searchChanged)
    Q_PROPERTY(QString searchProgress READ searchProgress NOTIFY searchChanged)
    Q_PROPERTY(double searchFraction READ searchFraction NOTIFY searchChanged)
    // "Controller found at <ip>" and its address, or how the search ended; empty otherwise.
    Q_PROPERTY(QString searchResult READ searchResult NOTIFY searchChanged)
    Q_PROPERTY(QString searchResultDisplay READ searchResultDisplay NOTIFY searchChanged)
    Q_PROPERTY(QString foundAddress READ foundAddress NOTIFY searchChanged)
    // Below the card while no address is stored (known once the store has been read).
    Q_PROPERTY(QString firstStartText READ firstStartText NOTIFY statusChanged)
    // What the preference store had to say once at start (a damaged file replaced); shown on the
    // home screen that read it, until another screen covers it.
    Q_PROPERTY(QString startNotice READ startNotice NOTIFY statusChanged)
    Q_PROPERTY(QString startNoticeDisplay READ startNoticeDisplay NOTIFY statusChanged)
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
    Q_PROPERTY(QString messageDisplay READ messageDisplay NOTIFY messageChanged)

public:
    explicit HomePageState(QObject* parent = nullptr);
    ~HomePageState() override;

    QString makerSiteText() const { return zelHost(); }
    QString status() const { return m_status; }
    QString statusDisplay() const { return m_statusDisplay; }
    bool checking() const;
    bool canFind() const;
    bool searching() const;
    QString searchProgress() const;
    double searchFraction() const;
    QString searchResult() const { return m_searchResult; }
    QString searchResultDisplay() const { return m_searchResultDisplay; }
    QString foundAddress() const { return m_foundAddress; }
    QString firstStartText() const;
    QString startNotice() const { return m_startNotice; }
    QString startNoticeDisplay() const;
    QString message() const { return m_message; }
    QString messageDisplay() const { return m_messageDisplay; }

    // Button handlers start their work and return; failures reach the unhandled-error path.
    Q_INVOKABLE void openWebBrowser();
    Q_INVOKABLE void openWebSite();

    // The screen has become the top screen, or another screen covers it (or it goes).
    Q_INVOKABLE void setOnTop(bool onTop);
    Q_INVOKABLE void checkAgain();
    Q_INVOKABLE void findController();
    Q_INVOKABLE void cancelFind();
    // Stores the found address as Settings' "Submit" does, then checks again.
    Q_INVOKABLE void useFoundAddress();
    Q_INVOKABLE void dismissMessage();

signals:
    void statusChanged();
    void searchChanged();
    void messageChanged();

private:
    void check();
    void startCheck(std::uint64_t read, const std::shared_ptr<PreferenceStore>& store);
    void showChecking(const QString& address);
    void onChecked(const pc_network::ControllerStatus& status);
    void setStatus(const QString& text, const QString& display);
    void onFound(const QString& address);
    void onSearchEnded(const QString& text, const QString& display);
    void setSearchResult(const QString& text, const QString& display);
    void stopSearch();
    void showMessage(const QString& text, const QString& display);

    bool m_onTop = false;
    std::uint64_t m_reads = 0;
    QString m_status;
    QString m_statusDisplay;
    std::optional<pc_network::ControllerStatus> m_lastStatus;
    QString m_storedAddress;
    std::optional<pc_network::MacAddress> m_bssid;
    QString m_searchResult;
    QString m_searchResultDisplay;
    QString m_foundAddress;
    QString m_message;
    QString m_messageDisplay;
    std::unique_ptr<pc_network::ControllerCheck> m_check;
    std::unique_ptr<ControllerSearch> m_search;
    bool m_reading = false;
    bool m_noAddress = false;
    QString m_startNotice;
};

} // namespace zel
