#include "screens/shared/suivi_theme.h"

#include "screens/shared/app_theme.h"

#include <QEvent>
#include <QWidget>

namespace {

// Watches one widget: applies its colours again once the theme it was coloured with is no
// longer the one in force and the widget is (or becomes) visible.
class SuiviTheme : public QObject {
public:
    SuiviTheme(QWidget* widget, std::function<void(const AppTheme&)> appliquer)
        : QObject(widget), widget_(widget), appliquer_(std::move(appliquer))
    {
        appliquerTheme();
        widget->installEventFilter(this);
        connect(&AppTheme::annonce(), &AnnonceTheme::change, this, [this] {
            if (widget_->isVisible()) appliquerTheme();
        });
    }

protected:
    bool eventFilter(QObject* objet, QEvent* evenement) override
    {
        if (objet == widget_ && evenement->type() == QEvent::Show && generation_ != AppTheme::generation())
            appliquerTheme();
        return QObject::eventFilter(objet, evenement);
    }

private:
    void appliquerTheme()
    {
        generation_ = AppTheme::generation();
        appliquer_(AppTheme::courant());
    }

    QWidget* widget_;
    std::function<void(const AppTheme&)> appliquer_;
    int generation_ = -1;
};

} // namespace

void suivreTheme(QWidget* widget, std::function<void(const AppTheme&)> appliquer)
{
    new SuiviTheme(widget, std::move(appliquer));
}
