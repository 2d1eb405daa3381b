// The bottom area reaching one above it, with angle brackets and spaces after the hash.
#pragma once
#include <QString>
#  include <services/donnees/sauvegarde.h>
