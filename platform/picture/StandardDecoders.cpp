/*
 * Registers Wmf::DecodeFile as the picture decoder under the key "wmf".
 */
#include "platform/picture/Picture.h"
#include "platform/picture/PictureFormats.h"
#include "platform/picture/Wmf.h"

namespace Picture {

void RegisterStandardDecoders()
{
    RegisterDecoder(QStringLiteral("wmf"), &Wmf::DecodeFile);
}

} // namespace Picture
