/*
 * Builds mail links from whole addresses, and accepts web text only as an http or https URL with a
 * host.
 */
#include "platform/ShellAddress.h"

namespace ShellAddress {

QUrl mailTo(const QString &address)
{
    return QUrl::fromEncoded("mailto:" + QUrl::toPercentEncoding(address, "@"), QUrl::StrictMode);
}

std::optional<QUrl> webPage(const QString &text)
{
    const QUrl url(text.trimmed(), QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        || url.host().isEmpty())
        return std::nullopt;
    return url;
}

} // namespace ShellAddress
