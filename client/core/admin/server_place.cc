/*
 * Classifies a server base URL with QUrl: loopback by name or address, same port as this PC's
 * local API, and whether the scheme is https.
 */
#include "client/core/admin/server_place.h"

#include <QHostAddress>
#include <QUrl>

#include "client/core/api.h"

namespace orvel::client {

namespace {

bool is_loopback_host(const QString& host) {
  if (host.compare("localhost", Qt::CaseInsensitive) == 0) return true;
  QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

QUrl url_of(const std::string& base) {
  return QUrl(QString::fromStdString(base));
}

}  // namespace

bool is_own_server(const std::string& base) {
  QUrl url = url_of(base), own = url_of(local_api_url());
  return is_loopback_host(url.host()) && url.port(80) == own.port(80);
}

bool secrets_travel_in_clear(const std::string& base) {
  QUrl url = url_of(base);
  return url.scheme().compare("https", Qt::CaseInsensitive) != 0 && !is_loopback_host(url.host());
}

}  // namespace orvel::client
