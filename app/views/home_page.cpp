// Home screen behaviour.
#include "home_page.h"

#include "platform/services.h"
#include "platform/unhandled_errors.h"

#include <stdexcept>

#ifndef ZEL_MAKER_HOST
#error "ZEL_MAKER_HOST must be defined by the build"
#endif

namespace zel {

QString zelHost()
{
    return QStringLiteral(ZEL_MAKER_HOST);
}

QString zelUrl()
{
    return QStringLiteral("https://") + zelHost();
}

QFuture<void> openControllerWebInterface()
{
    return services::preferences()
        .then(longLivedContext(),
              [](const std::shared_ptr<PreferenceStore>& store) {
                  // The address is used exactly as stored; no address at all stands as "0".
                  const QString address =
                      store->getString(controllerAddressKey).value_or(QStringLiteral("0"));
                  const QString url = QStringLiteral("http://") + address + QStringLiteral("/");
                  if (!isValidUrlText(url))
                      throw std::invalid_argument(("Invalid URL: " + url).toStdString());
                  return launchUrl(url);
              })
        .unwrap();
}

QFuture<void> openMakerSite()
{
    try {
        return services::urlOpener()->open(zelUrl()).then([](bool) {});
    } catch (...) {
        return QtFuture::makeExceptionalFuture(std::current_exception());
    }
}

HomePageState::HomePageState(QObject* parent) : QObject(parent)
{}

void HomePageState::openWebBrowser()
{
    guarded([] { reportFailures(openControllerWebInterface()); });
}

void HomePageState::openWebSite()
{
    guarded([] { reportFailures(openMakerSite()); });
}

} // namespace zel
