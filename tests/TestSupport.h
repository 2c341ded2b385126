// Shared pieces of the window tests.
#pragma once

#include "TestFiles.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"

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
