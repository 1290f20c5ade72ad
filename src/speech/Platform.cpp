/*
 * Gives the platform in use: one set through setPlatform if there is one, otherwise a QtPlatform
 * built on first use.
 */
#include "speech/Platform.h"
#include "speech/QtPlatform.h"

namespace mogura {

namespace {
Platform* g_replacement = nullptr;
}

Platform& platform()
{
    if (g_replacement)
        return *g_replacement;
    static QtPlatform qtPlatform;
    return qtPlatform;
}

void setPlatform(Platform* replacement)
{
    g_replacement = replacement;
}

} // namespace mogura
