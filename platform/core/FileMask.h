// File masks as the file lists take them: patterns separated by ";" with the
// wildcards "*" and "?", matched against a whole name without regard to ASCII
// case ("*.jpg;*.png"). "*.*" and "*" match every name, also one without a
// dot. Masks come from settings files and from the user.
#pragma once

#include <QStringView>

bool MatchesFileMask(QStringView name, QStringView mask);
