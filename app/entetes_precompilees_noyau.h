#pragma once

// The Qt and standard headers that most files of the layers without widgets include (core,
// models, services, documents), compiled once for those layers (CMake's precompiled header).
// No header of Qt Widgets may come here: those layers do not link them. Only widely used,
// stable headers belong here: a header of the project would rebuild everything at each edit.

#include <QtConcurrent/QtConcurrentRun>
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QDebug>
#include <QFutureWatcher>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPainter>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <vector>
