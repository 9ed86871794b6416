/*
 * Opens only strictly encoded http or https addresses through Qt's desktop services; any other
 * address returns false without opening anything.
 */
#include "ui/app/QtBrowserOpener.hpp"

#include <QDesktopServices>
#include <QUrl>

namespace aidra::ui {

bool QtBrowserOpener::open(const std::string& address) {
    const QUrl url = QUrl::fromEncoded(QByteArray::fromStdString(address), QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))) return false;
    return QDesktopServices::openUrl(url);
}

}  // namespace aidra::ui
