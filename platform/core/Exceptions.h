// Errors raised by our platform layer and the windows. Each carries the text
// shown to the user; the application's default error report (TApplication)
// shows that text in a message box and the program goes on.
#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

class Exception : public std::exception
{
public:
    explicit Exception(QString message) : FMessage(std::move(message)), FUtf8(FMessage.toUtf8()) {}

    const QString &Message() const noexcept { return FMessage; }
    const char *what() const noexcept override { return FUtf8.constData(); }

private:
    QString FMessage;
    QByteArray FUtf8;
};

// A settings file that could not be written: "Unable to write to <full path>".
class EIniFileException : public Exception
{
public:
    using Exception::Exception;
};

// An index outside a list: "List index out of bounds (<index>)".
class EListError : public Exception
{
public:
    using Exception::Exception;
};
