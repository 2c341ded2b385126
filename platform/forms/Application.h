// The application object: event loop, title, executable path, termination
// and the default error report for errors that escape an event handler.
#pragma once

#include <QApplication>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class QWidget;
class THotKeyFilter;

class TApplication : public QApplication
{
    Q_OBJECT

public:
    // Command-line arguments change nothing: Qt gets the program name only.
    TApplication(int &argc, char **argv);
    ~TApplication() override;

    void Initialize();

    QString Title() const { return FTitle; }
    void SetTitle(const QString &title);

    // Full path of the running executable. Tests may point it elsewhere
    // (the settings files live beside it).
    QString ExeName() const;
    void SetExeName(const QString &exeName) { FExeName = exeName; }

    bool MainFormOnTaskBar = false;
    // Whether Run shows the main window; a start that opens a picture
    // decides for itself what shows.
    bool ShowMainForm = true;

    // Builds a window; the first one built becomes the main window.
    template <class T> void CreateForm(T *&reference)
    {
        reference = new T();
        if (!FMainForm)
            FMainForm = reference;
    }
    QWidget *MainForm() const { return FMainForm; }

    // Shows the main window (see ShowMainForm) and runs the event loop until Terminate.
    // Returns the loop's exit code.
    int Run();
    // Handles the events already waiting, then returns.
    void ProcessMessages();
    // Tells the event loop to end; before Run, Run then returns at once.
    void Terminate();
    bool Terminated() const { return FTerminated; }

    // Runs the shutdown release and ends the process with the code. Never returns.
    [[noreturn]] void Halt(int exitCode);
    // The release step, run by Halt and at the normal end: the program's own
    // release, then the shared decoding pool is stopped and joined.
    void SetShutdownRelease(std::function<void()> release) { FShutdownRelease = std::move(release); }
    void RunShutdownRelease();

    // The default error report: shows the text in an error box.
    void ShowException(const QString &message);

    bool notify(QObject *receiver, QEvent *event) override;

    // Whether an event for the window or for anything inside it is being
    // handled now: one of its handlers is up the call stack.
    bool Handling(const QWidget *window) const { return FHandling.value(window) > 0; }
    // Deletes the window now or, while it is Handling, hides it and deletes
    // it once the outermost of its events has been handled.
    void FreeWindow(QWidget *window);

private:
    void DeleteIfFreed(const QWidget *window);

    // Global hot keys reach their windows through it (platform/x11/HotKeys.h).
    std::unique_ptr<THotKeyFilter> FHotKeys;
    QString FTitle;
    QString FExeName;
    QWidget *FMainForm = nullptr;
    bool FTerminated = false;
    std::function<void()> FShutdownRelease;
    // Events being handled per top-level window (notify); nested pumps count.
    QHash<const QWidget *, int> FHandling;
    // Windows freed while Handling, deleted when their count drops to 0.
    QList<QPointer<QWidget>> FFreeWhenDone;
};

// The one application object, alive while main() runs.
extern TApplication *Application;
