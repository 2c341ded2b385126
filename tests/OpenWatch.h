// Which files of a folder get opened, as the kernel reports it (inotify):
// for tests that check what the program reads.
#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

#include <sys/inotify.h>
#include <unistd.h>

// The names a folder's files are opened under while it lives ("." for the
// folder itself, opened to be listed), as the kernel reports them.
class TOpenWatch
{
public:
    explicit TOpenWatch(const QString &folder)
        : FFd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        FOk = FFd >= 0 && ::inotify_add_watch(FFd, QFile::encodeName(folder).constData(), IN_OPEN) >= 0;
    }
    ~TOpenWatch()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    bool Ok() const { return FOk; }

    QStringList Opened()
    {
        alignas(inotify_event) char buffer[4096];
        for (ssize_t got; (got = ::read(FFd, buffer, sizeof buffer)) > 0;) {
            for (char *p = buffer; p < buffer + got;) {
                const auto *event = reinterpret_cast<const inotify_event *>(p);
                const QString name = event->len ? QFile::decodeName(event->name) : QStringLiteral(".");
                if (!FOpened.contains(name))
                    FOpened << name;
                p += sizeof(inotify_event) + event->len;
            }
        }
        return FOpened;
    }

private:
    int FFd;
    bool FOk = false;
    QStringList FOpened;
};
