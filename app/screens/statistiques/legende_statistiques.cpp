#include "screens/statistiques/legende_statistiques.h"

LegendeStatistiques::LegendeStatistiques(QWidget* parent) : QWidget(parent) {}

LegendeStatistiques::~LegendeStatistiques() = default;
