#pragma once

// The Qt and standard headers that most files of the screens include, compiled once for the
// screens' library (CMake's precompiled header; the start-up, the program and the benchmarks
// reuse it): the lower layers' set and the Qt Widgets classes. Only widely used, stable
// headers belong here: a header of the project would rebuild everything at each edit.

#include "entetes_precompilees_noyau.h"

#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>
