#pragma once

#include <QWidget>

// The glossary of the statistics' terms: a panel that opens and closes on its header line,
// closed when made. Its texts are fixed.
class LegendeStatistiques : public QWidget {
    Q_OBJECT

public:
    explicit LegendeStatistiques(QWidget* parent = nullptr);
    ~LegendeStatistiques() override;
};
