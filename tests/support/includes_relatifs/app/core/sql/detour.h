// A core header reaching a screen's header through the link of its layer's include root.
#pragma once
#include <QString>
#  include "core/../../screens/shared/texte_brut.h"
