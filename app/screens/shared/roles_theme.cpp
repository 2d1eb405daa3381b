#include "screens/shared/roles_theme.h"

#include <array>
#include <cstddef>

namespace {

using Roles = std::array<TeinteRole, nombreRolesCouleur>;
using Series = std::array<TeinteRole, nombreSeriesCouleur>;

// `couleur` at `part` over the cards: the pale fill under a text in `couleur`.
QColor surCarte(const AppTheme& t, const QColor& couleur, float part)
{
    QColor c;
    c.setRgbF(t.surface.redF() * (1 - part) + couleur.redF() * part, t.surface.greenF() * (1 - part) + couleur.greenF() * part,
              t.surface.blueF() * (1 - part) + couleur.blueF() * part);
    return c;
}

// A kind drawn in one shade: its fill and its text are that shade, with the text that reads on
// it (white, or dark on the light shades) and a faint tint of it over the cards.
TeinteRole uneNuance(const AppTheme& t, const QColor& nuance)
{
    return {nuance, AppTheme::texteSur(nuance), nuance, surCarte(t, nuance, 0.08f)};
}

// The roles of one theme. The fills are the same dark shades in both (white reads on them at
// 5:1 or more, and they stand out from the dark cards too); the text of a role is that shade
// on the light cards and a lighter one on the dark cards.
Roles construire(const AppTheme& t)
{
    using R = RoleCouleur;
    Roles roles{};
    const QColor blanc(Qt::white);
    const bool clair = !t.sombre;
    const auto role = [&roles](R r, QColor plein, QColor surPlein, QColor texte, QColor pale) {
        roles[std::size_t(r)] = {plein, surPlein, texte, pale};
    };
    role(R::succes, QColor(0x2E7D32), blanc, t.succesTexte, clair ? QColor(0xE8F5E9) : QColor(0x1E3A2E));
    role(R::danger, QColor(0xC62828), blanc, clair ? QColor(0xC62828) : QColor(0xEF9A9A), clair ? QColor(0xFDECEA) : QColor(0x3B1F24));
    role(R::attention, QColor(0xA04A00), blanc, t.attention, clair ? QColor(0xFFF3E0) : QColor(0x3A2E1C));
    // The dark theme's pale blues kept apart from the light theme's navy, even where a text's
    // edges blend into them.
    const QColor paleBleuSombre(0x1B3048);
    role(R::information, QColor(0x1E63B5), blanc, t.info, clair ? QColor(0xE3F0FB) : paleBleuSombre);
    role(R::neutre, QColor(0x546E7A), blanc, clair ? QColor(0x546E7A) : QColor(0x90A4AE), clair ? QColor(0xECEFF1) : QColor(0x26333F));
    // The dark theme's brand fill a shade darker than its primary, so that white text drawn
    // thin on it (a day chosen in a calendar) keeps its margin.
    role(R::marque, clair ? t.primaire : QColor(0x245A8A), blanc, t.primaireTexte, clair ? QColor(0xE3EAF2) : paleBleuSombre);
    role(R::accent, QColor(0x6A1B9A), blanc, clair ? QColor(0x6A1B9A) : QColor(0xCE93D8), clair ? QColor(0xF3E5F5) : QColor(0x32243F));
    role(R::cheque, QColor(0x00796B), blanc, clair ? QColor(0x00796B) : QColor(0x4DB6AC), clair ? QColor(0xE0F2F1) : QColor(0x173A3A));
    role(R::entete, clair ? QColor(0xE8EDF3) : QColor(0x2C3E50), t.texte, t.texte, clair ? QColor(0xE8EDF3) : QColor(0x2C3E50));
    role(R::snack, QColor(0x323A45), blanc, clair ? QColor(0x323A45) : QColor(0xCFD8DC), clair ? QColor(0xECEFF1) : QColor(0x26333F));
    // The kinds that say the same as a role above take its colours.
    const auto comme = [&roles](R r, R modele) { roles[std::size_t(r)] = roles[std::size_t(modele)]; };
    comme(R::clientOrdinaire, R::neutre);
    comme(R::clientStandard, R::information);
    comme(R::clientGrossiste, R::accent);
    comme(R::especes, R::succes);
    comme(R::mobile, R::attention);
    comme(R::carte, R::information);
    comme(R::virement, R::accent);
    comme(R::credit, R::danger);
    comme(R::badge, R::danger);
    // The medals: the metal itself as a fill, written darker on the light cards and lighter on
    // the dark ones where it would not read as it is.
    const auto medaille = [&](R r, QColor metal, QColor texteClair, QColor texteSombre) {
        const QColor texte = clair ? texteClair : texteSombre;
        roles[std::size_t(r)] = {metal, AppTheme::texteSur(metal), texte, surCarte(t, texte, 0.08f)};
    };
    medaille(R::medailleOr, QColor(0xF2C230), QColor(0x7E6000), QColor(0xF2C230));
    medaille(R::medailleArgent, QColor(0xC0C6CC), QColor(0x5F6B76), QColor(0xC0C6CC));
    medaille(R::medailleBronze, QColor(0xCD7F32), QColor(0x8B4A12), QColor(0xE0A060));
    return roles;
}

// Blue, teal, violet, orange, green, rose, olive, brown: in this order, neighbours in a chart
// differ in hue and in lightness.
Series construireSeries(const AppTheme& t)
{
    static const std::array<QRgb, nombreSeriesCouleur> clairs{0x1565C0, 0x00796B, 0x8E24AA, 0xB34700,
                                                             0x33691E, 0xAD1457, 0x6B6B00, 0x795548};
    static const std::array<QRgb, nombreSeriesCouleur> sombres{0x64B5F6, 0x4DB6AC, 0xD39BF0, 0xFFA726,
                                                              0xAED581, 0xF48FB1, 0xD4C14A, 0xBCAAA4};
    Series series{};
    for (std::size_t i = 0; i < series.size(); ++i) series[i] = uneNuance(t, QColor((t.sombre ? sombres : clairs)[i]));
    return series;
}

} // namespace

const TeinteRole& roleCouleur(const AppTheme& theme, RoleCouleur role)
{
    static const Roles clairs = construire(AppTheme::light());
    static const Roles sombres = construire(AppTheme::dark());
    return (theme.sombre ? sombres : clairs)[std::size_t(role)];
}

const TeinteRole& serieCouleur(const AppTheme& theme, int serie)
{
    static const Series clairs = construireSeries(AppTheme::light());
    static const Series sombres = construireSeries(AppTheme::dark());
    const int n = nombreSeriesCouleur;
    return (theme.sombre ? sombres : clairs)[std::size_t(((serie % n) + n) % n)];
}
