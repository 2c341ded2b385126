#include "platform/forms/Fonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QStringList>

QString DesignFontsFolder()
{
    return QStringLiteral("/usr/share/wine/fonts");
}

void RegisterDesignFonts()
{
    static bool done = false;
    if (done)
        return;
    done = true;

    const QString folder = DesignFontsFolder();
    for (const char *file : {"tahoma.ttf", "tahomabd.ttf", "ms_sans_serif.ttf"})
        QFontDatabase::addApplicationFont(folder + QLatin1Char('/') + QLatin1String(file));

    const QString fallback = QStringLiteral("DejaVu Sans");
    const QStringList families = QFontDatabase::families();
    // DejaVu Sans is wide with a large x-height like Verdana, so texts laid
    // out for Verdana still fit.
    QFont::insertSubstitution(QStringLiteral("Verdana"), fallback);
    for (const char *name : {"Tahoma", "MS Sans Serif"}) {
        if (!families.contains(name))
            QFont::insertSubstitution(name, fallback);
    }
}
