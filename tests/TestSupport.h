// Shared pieces of the window tests.
#pragma once

#include "TestFiles.h"
#include "platform/forms/Application.h"
#include "platform/forms/Dialogs.h"

#include <QDir>
#include <QList>
#include <QTest>

// Runs a QtTest class under our application object, as the program does.
#define VEVIR_TEST_MAIN(TestClass)                                                                 \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        TApplication app(argc, argv);                                                              \
        app.Initialize();                                                                          \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }

// Points the desktop's pictures folder (XDG_PICTURES_DIR in user-dirs.dirs)
// at a folder, through a configuration folder of the test's own.
inline bool SetPicturesFolder(const QString &configHome, const QString &pictures)
{
    if (!QDir().mkpath(configHome)
        || !WriteAll(configHome + QStringLiteral("/user-dirs.dirs"),
                     "XDG_PICTURES_DIR=\"" + pictures.toUtf8() + "\"\n"))
        return false;
    qputenv("XDG_CONFIG_HOME", configHome.toUtf8());
    return true;
}

// Captures every message box shown while it lives.
class MessageCapture
{
public:
    struct Message {
        TMsgDlgType kind;
        QString caption;
        QString text;
    };

    MessageCapture()
    {
        FPrevious = SetMessageSink([this](TMsgDlgType kind, const QString &caption, const QString &text) {
            Messages.append({kind, caption, text});
        });
    }
    ~MessageCapture() { SetMessageSink(std::move(FPrevious)); }

    QList<Message> Messages;

private:
    TMessageSink FPrevious;
};
