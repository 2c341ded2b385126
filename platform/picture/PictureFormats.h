// The picture types the program knows, by file extension, in the order the
// program lists them. Every list of extensions (the thumbnail loader's test,
// the slide view's file mask) and every choice of decoder comes from here.
#pragma once

#include <QString>
#include <QStringList>

namespace Picture {

struct TFormat
{
    const char *extension; // without the dot, lower case
    const char *qtFormat;  // Qt's reader for it, or nullptr: a registered decoder or none
};

// ".cpx" is listed (its files are counted and stepped through) but nothing
// decodes it; ".wmf" is drawn by our metafile player, registered at start-up.
inline constexpr TFormat kFormats[] = {
    {"jpg", "jpeg"}, {"png", "png"}, {"gif", "gif"}, {"bmp", "bmp"},
    {"cpx", nullptr}, {"jpeg", "jpeg"}, {"wmf", nullptr},
};

// ".jpg;.png;.gif;.bmp;.cpx;.jpeg;.wmf"
inline QString ExtensionList()
{
    QStringList parts;
    for (const TFormat &format : kFormats)
        parts << QLatin1Char('.') + QLatin1String(format.extension);
    return parts.join(QLatin1Char(';'));
}

// "*.jpg;*.png;*.gif;*.bmp;*.cpx;*.jpeg;*.wmf"
inline QString FileMask()
{
    QStringList parts;
    for (const TFormat &format : kFormats)
        parts << QStringLiteral("*.") + QLatin1String(format.extension);
    return parts.join(QLatin1Char(';'));
}

// Qt's reader for an extension given without the dot, in any case; empty
// when Qt has none for it.
QByteArray QtFormatFor(const QString &extension);

// Plugs in the decoders of our own that the program always has (the metafile
// player). The application object does it as it starts.
void RegisterStandardDecoders();

} // namespace Picture
