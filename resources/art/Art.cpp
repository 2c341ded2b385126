/*
 * Loads the 48-pixel program icon from the embedded resources.
 */
#include "resources/art/Art.h"

#include <QIcon>

QIcon Art::Icon()
{
    return QIcon(ProgramIcon);
}
