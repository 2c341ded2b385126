#include "platform/Application.h"

#include "platform/Dialogs.h"
#include "platform/Exceptions.h"
#include "platform/Fonts.h"

#include <QWidget>
#include <cstdio>
#include <cstdlib>

TApplication *Application = nullptr;

namespace {
// QApplication keeps a reference to argc for the whole of its life.
int gQtArgc = 1;
} // namespace

TApplication::TApplication(int &argc, char **argv)
    : QApplication(gQtArgc, argv)
{
    Q_UNUSED(argc);
    Application = this;
    // Windows are built before Initialize (the first splash), so the faces
    // they name must be there from the start.
    RegisterDesignFonts();
}

TApplication::~TApplication()
{
    if (Application == this)
        Application = nullptr;
}

void TApplication::Initialize()
{
    // Hiding or closing a window never ends the program by itself; the main
    // window decides when the program ends.
    setQuitOnLastWindowClosed(false);
}

void TApplication::SetTitle(const QString &title)
{
    FTitle = title;
    setApplicationName(title);
}

QString TApplication::ExeName() const
{
    return FExeName.isEmpty() ? applicationFilePath() : FExeName;
}

int TApplication::Run()
{
    if (FTerminated)
        return 0;
    if (FMainForm && !FMainForm->isVisible())
        FMainForm->show();
    return exec();
}

void TApplication::ProcessMessages()
{
    processEvents(QEventLoop::AllEvents);
}

void TApplication::Terminate()
{
    FTerminated = true;
    // exit(), not quit(): quit() first asks every window to close, and a
    // window that refuses (the splash does) would cancel the end.
    exit(0);
}

void TApplication::RunShutdownRelease()
{
    if (auto release = std::exchange(FShutdownRelease, nullptr))
        release();
}

void TApplication::Halt(int exitCode)
{
    RunShutdownRelease();
    // Settings are already on disk (every write goes there at once); end the
    // process here, from wherever Halt was called, as the caller expects.
    std::fflush(nullptr);
    std::_Exit(exitCode);
}

void TApplication::ShowException(const QString &message)
{
    ShowErrorMessage(message);
}

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    // An error that escapes a handler is reported and the program goes on.
    try {
        return QApplication::notify(receiver, event);
    } catch (const Exception &e) {
        ShowException(e.Message());
    } catch (const std::exception &e) {
        ShowException(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        ShowException(QStringLiteral("Unknown error"));
    }
    return false;
}
