/*
 * Sends every information and error box through Show: an installed sink gets kind, caption and
 * text instead; otherwise a modal box opens over the active window.
 */
#include "platform/forms/Dialogs.h"

#include <QApplication>
#include <QMessageBox>

namespace {

TMessageSink &Sink()
{
    static TMessageSink sink;
    return sink;
}

void Show(TMsgDlgType kind, const QString &text)
{
    const QString caption = QCoreApplication::applicationName();
    if (Sink()) {
        Sink()(kind, caption, text);
        return;
    }
    // Only mtError gets the critical icon; information boxes show none.
    QMessageBox box(kind == TMsgDlgType::mtError ? QMessageBox::Critical : QMessageBox::NoIcon,
                    caption, text, QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

} // namespace

TMessageSink SetMessageSink(TMessageSink sink)
{
    // Returns the previous sink so a caller can put it back afterwards.
    return std::exchange(Sink(), std::move(sink));
}

void ShowMessage(const QString &text)
{
    Show(TMsgDlgType::mtInformation, text);
}

void ShowErrorMessage(const QString &text)
{
    Show(TMsgDlgType::mtError, text);
}
