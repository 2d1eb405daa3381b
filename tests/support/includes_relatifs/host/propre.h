// Includes named from app/: accepted.
#pragma once
#include "screens/shared/texte_brut.h"
#include <QtWidgets/QWidget>
