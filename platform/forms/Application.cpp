#include "platform/forms/Application.h"

#include "platform/forms/Dialogs.h"
#include "platform/core/Exceptions.h"
#include "platform/forms/Fonts.h"
#include "platform/picture/DecodePool.h"
#include "platform/picture/PictureFormats.h"
#include "platform/x11/HotKeys.h"

#include <QScopeGuard>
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
    // Our own picture decoders join Qt's before any picture is read.
    Picture::RegisterStandardDecoders();
    FHotKeys = std::make_unique<THotKeyFilter>();
    installNativeEventFilter(FHotKeys.get());
}

TApplication::~TApplication()
{
    removeNativeEventFilter(FHotKeys.get());
    // Also when the release step never ran (an error left main early).
    TDecodePool::StopShared();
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
    if (ShowMainForm && FMainForm && !FMainForm->isVisible())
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
    // No decoding thread outlives the application object: the decodes in
    // progress finish, the rest are dropped.
    TDecodePool::StopShared();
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

namespace {
// The top-level window an object belongs to: its own window for a widget, the
// window of the nearest widget above it for anything else (a timer, an action).
const QWidget *WindowOf(const QObject *object)
{
    for (; object; object = object->parent())
        if (object->isWidgetType())
            return static_cast<const QWidget *>(object)->window();
    return nullptr;
}
} // namespace

void TApplication::FreeWindow(QWidget *window)
{
    if (!window)
        return;
    if (!Handling(window)) {
        delete window;
        return;
    }
    window->hide();
    if (!FFreeWhenDone.contains(window))
        FFreeWhenDone.append(window);
}

// The outermost event of a freed window has been handled. The code that
// delivered it may still hold the window, so it goes with the next turn of
// the event loop that is running now.
void TApplication::DeleteIfFreed(const QWidget *window)
{
    FFreeWhenDone.removeAll(nullptr);
    for (qsizetype i = 0; i < FFreeWhenDone.size(); ++i) {
        if (FFreeWhenDone[i].data() == window) {
            FFreeWhenDone.takeAt(i)->deleteLater();
            return;
        }
    }
}

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    // Which window is up the call stack; deferred deletions are the event
    // loop's own business and count for nobody.
    const QWidget *window = event->type() == QEvent::DeferredDelete ? nullptr : WindowOf(receiver);
    if (window)
        ++FHandling[window];
    const auto done = qScopeGuard([this, window] {
        if (window && --FHandling[window] == 0) {
            FHandling.remove(window);
            DeleteIfFreed(window);
        }
    });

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
