// Message boxes. Every box the program shows goes through one seam, so tests
// can capture the text instead of blocking on a modal dialog.
#pragma once

#include <QString>
#include <functional>

enum class TMsgDlgType { mtInformation, mtError };

// Receives (kind, caption, text). An empty sink shows real message boxes.
using TMessageSink = std::function<void(TMsgDlgType, const QString &, const QString &)>;

// Installs a sink and returns the one it replaces.
TMessageSink SetMessageSink(TMessageSink sink);

// A plain information box captioned with the application's title.
void ShowMessage(const QString &text);

// The application's default error report: an error box with the text.
void ShowErrorMessage(const QString &text);
