// A host header reaching a core header with #import, which the compiler takes as an include.
#pragma once

#import "../app/core/sql/detour.h"
