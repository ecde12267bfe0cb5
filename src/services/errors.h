#pragma once

#include <QString>

#include <stdexcept>

namespace orvane {

// A failure that carries the system's own message text. Screens show it as
// "Exception: " followed by message().
class OrvaneError : public std::runtime_error {
public:
    enum class Kind { InvalidArgument, State, Format, Type };

    OrvaneError(Kind kind, const QString &message) : std::runtime_error(message.toStdString()), m_kind(kind) {}

    Kind kind() const { return m_kind; }
    QString message() const { return QString::fromUtf8(what()); }

private:
    Kind m_kind;
};

struct InvalidArgumentError : OrvaneError {
    explicit InvalidArgumentError(const QString &m) : OrvaneError(Kind::InvalidArgument, m) {}
};
struct StateError : OrvaneError {
    explicit StateError(const QString &m) : OrvaneError(Kind::State, m) {}
};
struct FormatError : OrvaneError {
    explicit FormatError(const QString &m) : OrvaneError(Kind::Format, m) {}
};

// The text form of any exception, as screens show it.
QString errorText(const std::exception &e);

} // namespace orvane
