// Whether Windows can open a URL: the shell's association for its scheme (native_platform).
#include "url_opener.h"

#include "url_handler.h"

namespace zel {

QFuture<bool> DesktopUrlOpener::canOpen(const QString& url)
{
    return QtFuture::makeReadyFuture(native_platform::hasUrlHandler(urlScheme(url).toStdWString()));
}

} // namespace zel
