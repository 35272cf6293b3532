#pragma once
// UTF-8 text between the client's core (std::string) and its widgets (QString).

#include <QString>
#include <string>

namespace orvel::client {

inline QString qs(const std::string& text) {
  return QString::fromStdString(text);
}
inline std::string ss(const QString& text) {
  return text.toStdString();
}

}  // namespace orvel::client
