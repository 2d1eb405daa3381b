// A core header reaching a screen's header from its own folder.
#pragma once
#include "../../screens/shared/texte_brut.h"
