#pragma once
#include <QString>
#include <QUrl>
#include <optional>

// What the detail window hands to the shell for its two link fields.
namespace ShellAddress {

// A new mail to the field's text as one address. The text is percent-encoded whole, so
// commas, "?" and "&" in it stay part of the address: it cannot add recipients, headers
// or attachments.
QUrl mailTo(const QString &address);

// The home page when it is a web address (http or https, with a host); nothing for a local
// path, another scheme or a bare "http://".
std::optional<QUrl> webPage(const QString &text);

} // namespace ShellAddress
