// A process-wide reference to a window that other code creates, replaces and
// frees (the splash, the slide view, the zoom window, the about dialog).
//
// - It empties itself when its window is destroyed for any reason, for
//   instance together with the window's owner, so it never names a dead
//   window and nothing frees a window twice.
// - Free() clears the reference first, then frees the window. A window that
//   is still up the call stack (one of its handlers, or a message box it
//   opened, is running) is hidden at once and deleted once control has left
//   it; any other window is deleted at once.
#pragma once

#include <QPointer>
#include <QWidget>

// Deletes the window now, or, while one of its events is being handled,
// hides it and deletes it once control has left it.
void FreeWindow(QWidget *window);

template <class T> class TWindowRef
{
public:
    TWindowRef() = default;
    TWindowRef(const TWindowRef &) = delete;
    TWindowRef &operator=(const TWindowRef &) = delete;

    T *get() const { return FWindow.data(); }
    operator T *() const { return FWindow.data(); }
    T *operator->() const { return FWindow.data(); }
    explicit operator bool() const { return !FWindow.isNull(); }

    // Stores a window; a window the reference held before is not touched.
    TWindowRef &operator=(T *window)
    {
        FWindow = window;
        return *this;
    }

    // Clears the reference and hands the window to the caller.
    T *Take()
    {
        T *window = FWindow.data();
        FWindow.clear();
        return window;
    }

    // Clears the reference, then frees the window it held (FreeWindow).
    void Free()
    {
        if (T *window = Take())
            FreeWindow(window);
    }

private:
    QPointer<T> FWindow;
};
