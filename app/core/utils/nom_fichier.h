#pragma once

#include <QString>

// A part of a file or print-job name made from a text typed by someone (a client's name):
// letters, digits, "-" and "_" are kept, every other character (space, "/", ".", "\"…)
// becomes "_", so that the name never leaves its folder nor breaks a system dialog.
QString nomFichierSur(const QString& texte);
