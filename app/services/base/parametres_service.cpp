/*
 * Reads and writes the shop's settings, cash desks, work stations, users, banks and bank accounts,
 * turning database rows into model objects and models into bound SQL parameters. Lists go through
 * `_lister`, and simple writes through `_ecrire` or `_supprimer`; these run their query inside the
 * `lire` or `proteger` wrapper, which receives the operation's name. User writes take a stricter
 * path: the acting session is checked first, then its rights are read again inside the transaction
 * that makes the change. The only member used here is the database reference `db_`, so no order of
 * calls is needed. In the save methods of the lists, an id of 0 means insert and any other id
 * means update.
 */
#include "services/base/parametres_service.h"

#include "core/data/droits.h"
#include "core/utils/mot_de_passe.h"
#include "models/bornes_champs.h"
#include "services/base/aides_donnees.h"

namespace {

using AidesDonnees::entierOuNul;
using AidesDonnees::exigerLigne;
using AidesDonnees::IssueInconnue;
using AidesDonnees::journaliser;
using AidesDonnees::proteger;
// Texts are stored as given; a null QString would reach the database as NULL.
using AidesDonnees::texte;

constexpr const char* source = "ParametresService";

// Flags are bound as the integers 1 and 0, the same form the `actif = 1` filters compare with.
int drapeau(bool valeur) { return valeur ? 1 : 0; }

// The users the settings list and the login screen offer: every one but the installation's own
// account. "<=>" so that a user without role is one of them; the collation ignores case.
const QString sansCompteInstallation = QStringLiteral("NOT (role <=> :superAdmin)");

} // namespace

ParametresService::ParametresService(DatabaseService& db) : db_(db) {}

// The answer is true once the query has run, unless `ligneRequise` is set and no row was affected:
// that case is logged and answers false without an exception. An update aimed at an id that is
// gone is thus told apart from a success. `inconnue` goes to `proteger` as given: the writes on
// the shop row pass `absorber`, those on the lists pass `transmettre`.
bool ParametresService::_ecrire(const char* operation, IssueInconnue inconnue, const QString& sql,
                                const ParametresSql& params, bool ligneRequise)
{
    return proteger(source, operation, false, [&] {
        const ResultatSql resultat = db_.query(sql, params);
        if (ligneRequise && resultat.affectedRows == 0) {
            journaliser(source, operation, QStringLiteral("aucune ligne correspondante"));
            return false;
        }
        return true;
    }, inconnue);
}

// The SQL must use `:id` as its only placeholder, since nothing else is bound. The value of
// `exigerLigne` is not used and true follows it, so a row that is already gone can stop the method
// only through an exception, for which `siDisparue` is the wording. This differs from `_ecrire`,
// which answers false when a required row is missing.
bool ParametresService::_supprimer(const char* operation, const QString& sql, int id, const QString& siDisparue)
{
    return proteger(source, operation, false, [&] {
        exigerLigne(db_.query(sql, {{QStringLiteral("id"), id}}).affectedRows, siDisparue);
        return true;
    }, IssueInconnue::transmettre);
}

// T needs a static `fromJson` that accepts a `LigneSql`. Rows are appended in the order the server
// sent them, so the sorting is up to the ORDER BY of each caller. As the template's body stands in
// this source file, its uses belong here too, unless an instantiation is added for the other
// callers.
template <class T>
QList<T> ParametresService::_lister(const char* operation, const QString& sql, const ParametresSql& params)
{
    return AidesDonnees::lire(source, operation, [&] {
        QList<T> liste;
        for (const LigneSql& ligne : db_.query(sql, params).rows) liste.append(T::fromJson(ligne));
        return liste;
    });
}

// ---------------------------------------------------------------------------------------
// Shop settings

ConfigCave ParametresService::getConfig()
{
    return AidesDonnees::lire(source, "getConfig", [&] {
        // The settings live in the single row with id 1, and the statements on `boutiques` in this
        // class all aim at it. When that row is missing, the caller gets `ConfigCave::vide()`
        // rather than an error.
        const ResultatSql resultat = db_.query(QStringLiteral("SELECT * FROM boutiques WHERE id = 1"));
        if (resultat.rows.isEmpty()) return ConfigCave::vide();
        return ConfigCave::fromJson(resultat.rows.first());
    });
}

// The inversion is deliberate in meaning: `enregistrerConfig` returns a refusal, so an optional
// without a value is the success. An empty refusal text is still a value and gives false here.
bool ParametresService::sauvegarderConfig(const ConfigCave& c) { return !enregistrerConfig(c); }

// Three results are possible: no value when the row was written, a text to show when the cause can
// be worded for the user, and an empty text when the write failed without such wording. A caller
// must therefore test whether there is a value, not whether the text is empty.
std::optional<QString> ParametresService::enregistrerConfig(const ConfigCave& c)
{
    // `logo_data`, `logo_url` and `sauvegarde_poste_maitre` are left out of this list, so saving
    // the settings form cannot overwrite them with stale values; they have methods of their own
    // below. A new setting needs its column here and its value in `params`.
    static const QString sql = QStringLiteral(
        "UPDATE boutiques SET nom=:nom, adresse=:adr, ville=:ville, pays=:pays, telephone=:tel, "
        "mobile1=:m1, mobile2=:m2, mobile3=:m3, email=:email, site_web=:site, devise=:devise, "
        "rccm=:rccm, ifu=:ifu, num_autorisation=:num_aut, taux_tva=:tva, mentions_legales=:mentions, "
        "entete_facture=:entete, regime_fiscal=:regime, format_facture=:fmt, "
        "logo_sur_tickets=:logo_tickets, logo_sur_pdf=:logo_pdf, signataire=:sig, "
        "remise_activee=:remise_act, remise_defaut_pct=:remise_pct, magasin_actif=:magasin_actif, "
        "mode_vente_caisse_actif=:mvc_actif, routage_caisse=:routage, vente_lot_activee=:lot_act, "
        "vente_lot_visible_pour=:lot_visible, vente_lot_coche_defaut=:lot_coche, "
        "vente_lot_produits_sans_colis=:lot_sans_colis, affichage_stock_reserve=:aff_reserve, "
        "autoriser_vente_stock_reserve=:autoriser_reserve, affichage_stock_type=:aff_type, "
        "peremption_activee=:peremption_act, seuil_peremption_jours=:seuil_peremption, "
        "seuil_stock_minimum_defaut=:seuil_stock_min, mobile_money_actif=:mobile_money_act, "
        "carte_actif=:carte_act, etage_boutique_actif=:etage_bout_act, etage_magasin_actif=:etage_mag_act, "
        "conditionnement_actif=:cond_act, qte_colis_actif=:qte_colis_act, "
        "caissier_unique_actif=:caissier_unique_act, avoir_monnaie_validite_valeur=:avoir_mon_val, "
        "avoir_monnaie_validite_unite=:avoir_mon_unite "
        "WHERE id=1");
    // Each key must match a placeholder of the statement above, without its colon; many are
    // shortened, such as `tel` for the column `telephone`. Text goes through `texte` to keep a
    // null QString from becoming NULL, and booleans go through `drapeau`.
    const ParametresSql params{
        {QStringLiteral("nom"), texte(c.nom)},
        {QStringLiteral("adr"), texte(c.adresse)},
        {QStringLiteral("ville"), texte(c.ville)},
        {QStringLiteral("pays"), texte(c.pays)},
        {QStringLiteral("tel"), texte(c.telephone)},
        {QStringLiteral("m1"), texte(c.mobile1)},
        {QStringLiteral("m2"), texte(c.mobile2)},
        {QStringLiteral("m3"), texte(c.mobile3)},
        {QStringLiteral("email"), texte(c.email)},
        {QStringLiteral("site"), texte(c.siteWeb)},
        {QStringLiteral("devise"), texte(c.devise)},
        {QStringLiteral("rccm"), texte(c.rccm)},
        {QStringLiteral("ifu"), texte(c.ifu)},
        {QStringLiteral("num_aut"), texte(c.numAutorisation)},
        {QStringLiteral("tva"), c.tva},
        {QStringLiteral("mentions"), texte(c.mentionsLegales)},
        {QStringLiteral("entete"), texte(c.enteteFacture)},
        {QStringLiteral("regime"), texte(c.regimeFiscal)},
        {QStringLiteral("fmt"), texte(c.formatFacture)},
        {QStringLiteral("logo_tickets"), drapeau(c.logoSurTickets)},
        {QStringLiteral("logo_pdf"), drapeau(c.logoSurPdf)},
        {QStringLiteral("sig"), texte(c.signataire)},
        {QStringLiteral("remise_act"), drapeau(c.remiseActivee)},
        {QStringLiteral("remise_pct"), c.remiseDefautPct},
        {QStringLiteral("magasin_actif"), drapeau(c.magasinActif)},
        {QStringLiteral("mvc_actif"), drapeau(c.modeVenteCaisseActif)},
        {QStringLiteral("routage"), texte(c.routageCaisse)},
        {QStringLiteral("lot_act"), drapeau(c.venteEnLotActivee)},
        {QStringLiteral("lot_visible"), texte(c.venteEnLotVisiblePour)},
        {QStringLiteral("lot_coche"), drapeau(c.venteEnLotCocheParDefaut)},
        {QStringLiteral("lot_sans_colis"), texte(c.venteEnLotProduitsSansColis)},
        {QStringLiteral("aff_reserve"), texte(c.affichageStockReserve)},
        {QStringLiteral("autoriser_reserve"), drapeau(c.autoriserVenteStockReserve)},
        {QStringLiteral("aff_type"), texte(c.affichageStockType)},
        {QStringLiteral("peremption_act"), drapeau(c.peremptionActivee)},
        {QStringLiteral("seuil_peremption"), c.seuilPeremptionJours},
        {QStringLiteral("seuil_stock_min"), c.seuilStockMinimumDefaut},
        {QStringLiteral("mobile_money_act"), drapeau(c.mobileMoneyActif)},
        {QStringLiteral("carte_act"), drapeau(c.carteActif)},
        {QStringLiteral("etage_bout_act"), drapeau(c.etageBoutiqueActif)},
        {QStringLiteral("etage_mag_act"), drapeau(c.etageMagasinActif)},
        {QStringLiteral("cond_act"), drapeau(c.conditionnementActif)},
        {QStringLiteral("qte_colis_act"), drapeau(c.qteColisActif)},
        {QStringLiteral("caissier_unique_act"), drapeau(c.caissierUniqueActif)},
        {QStringLiteral("avoir_mon_val"), c.avoirMonnaieValiditeValeur},
        {QStringLiteral("avoir_mon_unite"), texte(c.avoirMonnaieValiditeUnite)},
    };
    // Declared outside the lambda because `proteger` hands back only a bool: the catch block fills
    // this variable by reference, and it outlives the exception.
    std::optional<QString> refus;
    const bool ecrit = proteger(source, "sauvegarderConfig", false, [&] {
        try {
            // No affected row means that row 1 was not there to update. `refus` stays without a
            // value on this path, so the caller receives the empty text.
            if (db_.query(sql, params).affectedRows == 0) {
                journaliser(source, "sauvegarderConfig", QStringLiteral("aucune ligne correspondante"));
                return false;
            }
            return true;
        } catch (const ErreurBd& e) {
            // A field's label when the server refused its value; else a refusal worded for the
            // user (a restore in progress, a lost connection) as it stands.
            refus = BornesChamps::messageRefus(ChampsBoutique::tous, e);
            // The wording tied to a field wins, because it tells the user which entry to correct;
            // the error's own message is used only when no field was recognised.
            if (!refus && e.messagePourUtilisateur()) refus = e.message();
            // Rethrown so that `proteger` still sees the failure and `ecrit` ends up false.
            // Swallowing it here would leave the lambda without a value to return.
            throw;
        }
    }, AidesDonnees::IssueInconnue::absorber);
    if (ecrit) return std::nullopt;
    // With `refus` unset this yields an optional holding an empty string, not an optional without
    // a value, which would read as a success.
    return refus.value_or(QString());
}

// Returns the base64 text exactly as stored, so the caller can display the logo without reading
// the row again, or no value when the image is refused or the write fails. `nomFichier` has no
// influence on the result.
std::optional<QString> ParametresService::uploadLogo(const QByteArray& image, const QString& nomFichier)
{
    Q_UNUSED(nomFichier);
    // The limit applies to the raw bytes, while the column receives base64, which is a third
    // longer: an image of 3,000 bytes becomes 4,000 characters. Raising `tailleMaxLogo` means
    // checking that the column can hold the longer text.
    if (image.isEmpty() || image.size() > tailleMaxLogo) {
        journaliser(source, "uploadLogo", QStringLiteral("image vide ou trop lourde (%1 octets)").arg(image.size()));
        return std::nullopt;
    }
    const QString base64 = QString::fromLatin1(image.toBase64());
    // `logo_url` is cleared in the same statement, so a former link cannot remain beside the new
    // embedded image.
    if (!_ecrire("uploadLogo", IssueInconnue::absorber,
                 QStringLiteral("UPDATE boutiques SET logo_data=:data, logo_url=NULL WHERE id=1"),
                 {{QStringLiteral("data"), base64}}, true))
        return std::nullopt;
    return base64;
}

// Both forms of the logo are cleared together; clearing only one would leave the other in the row.
bool ParametresService::supprimerLogo()
{
    return _ecrire("supprimerLogo", IssueInconnue::absorber,
                   QStringLiteral("UPDATE boutiques SET logo_url=NULL, logo_data=NULL WHERE id=1"), {});
}

// A missing row, a NULL column and an empty text all give no value, so callers have a single case
// to handle for "no station chosen".
std::optional<QString> ParametresService::getPosteMaitreSauvegarde()
{
    return AidesDonnees::lire(source, "getPosteMaitreSauvegarde", [&]() -> std::optional<QString> {
        const ResultatSql resultat =
            db_.query(QStringLiteral("SELECT sauvegarde_poste_maitre FROM boutiques WHERE id=1"));
        if (resultat.rows.isEmpty()) return std::nullopt;
        const ValeurTexte nom = resultat.rows.first().valeur(QStringLiteral("sauvegarde_poste_maitre"));
        // The null test must come first: `nom` is dereferenced right after it.
        if (!nom || nom->isEmpty()) return std::nullopt;
        return *nom;
    });
}

// An empty `nomHote` undoes the choice: it is stored as an empty text, which
// `getPosteMaitreSauvegarde` reads as no value.
bool ParametresService::definirPosteMaitreSauvegarde(const QString& nomHote)
{
    return _ecrire("definirPosteMaitreSauvegarde", IssueInconnue::absorber,
                   QStringLiteral("UPDATE boutiques SET sauvegarde_poste_maitre=:nom WHERE id=1"),
                   {{QStringLiteral("nom"), texte(nomHote)}}, true);
}

// ---------------------------------------------------------------------------------------
// Cash desks and work stations

QList<Caisse> ParametresService::getCaisses(bool activesSeulement)
{
    QString sql = QStringLiteral("SELECT * FROM caisses ");
    if (activesSeulement) sql += QStringLiteral("WHERE actif = 1");
    sql += QStringLiteral(" ORDER BY nom");
    return _lister<Caisse>("getCaisses", sql);
}

// The id is added to the parameters only for the update, since the insert has no `:id`
// placeholder. The new row's id is not returned; a caller that needs it has to read the list
// again. Updating a desk that has since disappeared gives false.
bool ParametresService::sauvegarderCaisse(const Caisse& caisse)
{
    ParametresSql params{{QStringLiteral("nom"), texte(caisse.nom)}, {QStringLiteral("actif"), drapeau(caisse.actif)}};
    if (caisse.id == 0)
        return _ecrire("sauvegarderCaisse", IssueInconnue::transmettre,
                       QStringLiteral("INSERT INTO caisses (nom, actif) VALUES (:nom, :actif)"),
                       params);
    params.insert(QStringLiteral("id"), caisse.id);
    return _ecrire("sauvegarderCaisse", IssueInconnue::transmettre,
                   QStringLiteral("UPDATE caisses SET nom=:nom, actif=:actif WHERE id=:id"),
                   params, true);
}

// Writes the state it is given instead of inverting the stored one, so repeating a call, or making
// it from an outdated screen, still ends in the requested state.
bool ParametresService::toggleActifCaisse(int id, bool actif)
{
    return _ecrire("toggleActifCaisse", IssueInconnue::transmettre,
                   QStringLiteral("UPDATE caisses SET actif=:actif WHERE id=:id"),
                   {{QStringLiteral("actif"), drapeau(actif)}, {QStringLiteral("id"), id}}, true);
}

// The filters combine with AND. With a type and `activesSeulement`, the statement gets " WHERE
// type = :type AND actif = 1"; with neither, it has no WHERE at all. The type is bound rather than
// joined into the text.
QList<PosteTravail> ParametresService::getPostesTravail(bool activesSeulement, const std::optional<QString>& type)
{
    QStringList conditions;
    ParametresSql params;
    // Only an optional without a value lists all types. An empty string is a filter like any other
    // and matches the rows whose type is empty.
    if (type) {
        conditions << QStringLiteral("type = :type");
        params.insert(QStringLiteral("type"), texte(*type));
    }
    if (activesSeulement) conditions << QStringLiteral("actif = 1");
    QString sql = QStringLiteral("SELECT * FROM postes_travail");
    if (!conditions.isEmpty()) sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    sql += QStringLiteral(" ORDER BY nom");
    return _lister<PosteTravail>("getPostesTravail", sql, params);
}

// The type is fixed at creation: it is bound and written by the insert alone. On an update
// `poste.type` is ignored, so changing it in the model has no effect on the row.
bool ParametresService::sauvegarderPosteTravail(const PosteTravail& poste)
{
    ParametresSql params{{QStringLiteral("nom"), texte(poste.nom)}, {QStringLiteral("actif"), drapeau(poste.actif)}};
    if (poste.id == 0) {
        params.insert(QStringLiteral("type"), texte(poste.type));
        return _ecrire("sauvegarderPosteTravail", IssueInconnue::transmettre,
                       QStringLiteral("INSERT INTO postes_travail (nom, type, actif) VALUES (:nom, :type, :actif)"),
                       params);
    }
    params.insert(QStringLiteral("id"), poste.id);
    return _ecrire("sauvegarderPosteTravail", IssueInconnue::transmettre,
                   QStringLiteral("UPDATE postes_travail SET nom=:nom, actif=:actif WHERE id=:id"), params, true);
}

bool ParametresService::toggleActifPosteTravail(int id, bool actif)
{
    return _ecrire("toggleActifPosteTravail", IssueInconnue::transmettre,
                   QStringLiteral("UPDATE postes_travail SET actif=:actif WHERE id=:id"),
                   {{QStringLiteral("actif"), drapeau(actif)}, {QStringLiteral("id"), id}}, true);
}

bool ParametresService::supprimerPosteTravail(int id)
{
    return _supprimer("supprimerPosteTravail", QStringLiteral("DELETE FROM postes_travail WHERE id=:id"), id,
                      QStringLiteral("Ce poste n'existe plus."));
}

// ---------------------------------------------------------------------------------------
// Users

QList<Utilisateur> ParametresService::getUtilisateurs()
{
    // The shared condition is pasted into the text by `arg`, but it contains the `:superAdmin`
    // placeholder, so each query that uses it must also bind that name.
    return _lister<Utilisateur>(
        "getUtilisateurs",
        QStringLiteral("SELECT * FROM utilisateurs WHERE %1 ORDER BY nom, prenom").arg(sansCompteInstallation),
        {{QStringLiteral("superAdmin"), Droits::roleSuperAdmin()}});
}

// Selects only the three columns the login screen needs, so neither password hashes nor
// permissions travel with this list. Accounts that are switched off are left out, unlike in
// `getUtilisateurs`.
QList<ParametresService::UtilisateurConnexion> ParametresService::lireUtilisateursConnexion()
{
    using Liste = QList<UtilisateurConnexion>;
    return AidesDonnees::lire(source, "lireUtilisateursConnexion", [&] {
        const ResultatSql resultat = db_.query(
            QStringLiteral("SELECT login, nom, prenom FROM utilisateurs WHERE %1 AND actif = 1 ORDER BY nom, prenom")
                .arg(sansCompteInstallation),
            {{QStringLiteral("superAdmin"), Droits::roleSuperAdmin()}});
        Liste liste;
        for (const LigneSql& ligne : resultat.rows) {
            const QString login = ligne.texte(QStringLiteral("login"));
            const QString nom =
                (ligne.texte(QStringLiteral("prenom")) + QLatin1Char(' ') + ligne.texte(QStringLiteral("nom"))).trimmed();
            // The displayed name is the first name, a space, then the last name, trimmed so that
            // one missing part leaves no stray space: "Awa" with an empty last name shows as
            // "Awa". When both are empty the login stands in, so an entry is not blank just
            // because its names are. The order stays by last name first, which differs from how
            // the names read.
            liste.append({login, nom.isEmpty() ? login : nom});
        }
        return liste;
    });
}

namespace {

QString droitAbsent(int code) { return QStringLiteral("droit %1 absent").arg(code); }

// The acting session's right to a user write as the login left it: the early answer, before
// a password is hashed. A refusal leaves a debug line.
bool autoriseEcriture(const char* operation, const SessionAuth& acteur, int code)
{
    if (AidesDonnees::autorise(acteur, code)) return true;
    journaliser(source, operation, droitAbsent(code));
    return false;
}

// One user write, in a transaction that first reads the acting account's rights from its row
// (AidesDonnees::autoriseEnBase): an account switched off, deleted or stripped of `code`
// since its login writes nothing. False (with a debug line) on refusal or failure, or when
// `ligneRequise` and no row matched.
bool ecrireUtilisateur(DatabaseService& db, const char* operation, const SessionAuth& acteur, int code,
                       const QString& sql, const ParametresSql& params, bool ligneRequise)
{
    return proteger(source, operation, false, [&] {
        return db.transaction([&](ConnexionSql& c) {
            // The check and the write use the same connection `c`, inside one transaction. The
            // throw leaves the lambda before `execute`, so a refused account never reaches its
            // SQL.
            if (!AidesDonnees::autoriseEnBase(c, acteur, code)) throw Erreur(droitAbsent(code));
            // An insert passes false for `ligneRequise`. For an update or a delete, returning
            // false without throwing is enough, as nothing was changed that would need undoing.
            if (c.execute(sql, params).affectedRows == 0 && ligneRequise) {
                journaliser(source, operation, QStringLiteral("aucune ligne correspondante"));
                return false;
            }
            return true;
        });
    }, IssueInconnue::transmettre);
}

} // namespace

// A new user must come with a password. For an existing one, no value or an empty string keeps the
// stored password, and other text replaces it. All checks and the hashing come before the
// transaction opens, so the slow hash does not hold it open.
bool ParametresService::sauvegarderUtilisateur(const SessionAuth& acteur, const Utilisateur& u,
                                               const std::optional<QString>& motDePasse)
{
    const bool nouveau = u.id == 0;
    if (!autoriseEcriture("sauvegarderUtilisateur", acteur, nouveau ? codeNouvelUtilisateur : codeModifierUtilisateur))
        return false;
    // The password as it will be typed at the login, which trims it too.
    const QString mdp = motDePasse ? motDePasse->trimmed() : QString();
    // Only an absent password is caught here. An empty one for a new user goes on to the length
    // test, where it counts as 0 characters.
    if (nouveau && !motDePasse) {
        journaliser(source, "sauvegarderUtilisateur", QStringLiteral("mot de passe requis pour un nouvel utilisateur"));
        return false;
    }

    QString empreinte;
    // This looks at the text as typed, not the trimmed copy. For an existing user "" means
    // "unchanged", whereas three spaces count as an attempt to change the password and are then
    // measured as 0 characters.
    if (nouveau || (motDePasse && !motDePasse->isEmpty())) {
        if (mdp.size() < longueurMinMotDePasse) {
            journaliser(source, "sauvegarderUtilisateur", QStringLiteral("mot de passe trop court"));
            return false;
        }
        empreinte = MotDePasse::hacher(mdp);
        // It must stop here: further down, an empty `empreinte` means "keep the password". Going
        // on would report an update as successful with the old password still in force, and an
        // insert would lack its `:mdp` value.
        if (empreinte.isEmpty()) {
            journaliser(source, "sauvegarderUtilisateur", QStringLiteral("mot de passe impossible à chiffrer"));
            return false;
        }
    }

    ParametresSql params{
        {QStringLiteral("nom"), texte(u.nom)},
        {QStringLiteral("prenom"), texte(u.prenom)},
        {QStringLiteral("login"), texte(u.login)},
        {QStringLiteral("role"), nomRole(u.role)},
        {QStringLiteral("caisse"), entierOuNul(u.caisseId)},
        {QStringLiteral("perms"), u.permissionsJson()},
        {QStringLiteral("actif"), drapeau(u.actif)},
    };
    // Bound only when there is a hash, which matches the statements below: the insert always has
    // `:mdp`, the update only when the password changes.
    if (!empreinte.isEmpty()) params.insert(QStringLiteral("mdp"), empreinte);

    if (nouveau)
        return ecrireUtilisateur(db_, "sauvegarderUtilisateur", acteur, codeNouvelUtilisateur,
                                 QStringLiteral("INSERT INTO utilisateurs (nom, prenom, login, mot_de_passe, role, "
                                                "caisse_id, permissions, actif) VALUES (:nom, :prenom, :login, :mdp, "
                                                ":role, :caisse, :perms, :actif)"),
                                 params, false);

    params.insert(QStringLiteral("id"), u.id);
    params.insert(QStringLiteral("superAdmin"), Droits::roleSuperAdmin());
    // The fragment carries its own trailing comma and space, so the SET list is valid either way:
    // "login=:login, mot_de_passe=:mdp, role=:role" with a new password, "login=:login,
    // role=:role" without.
    const QString hash = empreinte.isEmpty() ? QString() : QStringLiteral("mot_de_passe=:mdp, ");
    // The installation's account is shielded by the WHERE clause itself, whatever id the caller
    // sends; such an id gives the same false as one that no longer exists. For a user whose role
    // is NULL, `<=>` yields 0 and NOT makes it 1, so the row is updated. A plain `=` would yield
    // NULL and skip it.
    return ecrireUtilisateur(db_, "sauvegarderUtilisateur", acteur, codeModifierUtilisateur,
                             QStringLiteral("UPDATE utilisateurs SET nom=:nom, prenom=:prenom, login=:login, "
                                            "%1role=:role, caisse_id=:caisse, permissions=:perms, actif=:actif "
                                            "WHERE id=:id AND NOT (role <=> :superAdmin)")
                                 .arg(hash),
                             params, true);
}

// Switching an account on or off takes the same right as editing it, and the installation's
// account is excluded in the same way. Because `ecrireUtilisateur` reads the acting account's row
// at each write, switching a user off also stops the user writes of a session that is already
// open.
bool ParametresService::toggleActifUtilisateur(const SessionAuth& acteur, int id, bool actif)
{
    if (!autoriseEcriture("toggleActifUtilisateur", acteur, codeModifierUtilisateur)) return false;
    return ecrireUtilisateur(
        db_, "toggleActifUtilisateur", acteur, codeModifierUtilisateur,
        QStringLiteral("UPDATE utilisateurs SET actif=:actif WHERE id=:id AND NOT (role <=> :superAdmin)"),
        {{QStringLiteral("actif"), drapeau(actif)},
         {QStringLiteral("id"), id},
         {QStringLiteral("superAdmin"), Droits::roleSuperAdmin()}},
        true);
}

bool ParametresService::supprimerUtilisateur(const SessionAuth& acteur, int id)
{
    if (!autoriseEcriture("supprimerUtilisateur", acteur, codeSupprimerUtilisateur)) return false;
    // Two roles are excluded here, the installation's account and the administrators, whereas
    // updates exclude only the first. The administrator role is bound through `nomRole`, the same
    // text form that `sauvegarderUtilisateur` stores, so the comparison holds. A protected account
    // and a missing id both end as no matching row, hence false.
    return ecrireUtilisateur(db_, "supprimerUtilisateur", acteur, codeSupprimerUtilisateur,
                             QStringLiteral("DELETE FROM utilisateurs WHERE id=:id AND NOT (role <=> :superAdmin) "
                                            "AND NOT (role <=> :admin)"),
                             {{QStringLiteral("id"), id},
                              {QStringLiteral("superAdmin"), Droits::roleSuperAdmin()},
                              {QStringLiteral("admin"), nomRole(RoleUtilisateur::admin)}},
                             true);
}

// ---------------------------------------------------------------------------------------
// Banks and accounts

QList<Banque> ParametresService::getBanques()
{
    return _lister<Banque>("getBanques", QStringLiteral("SELECT * FROM banques ORDER BY nom"));
}

bool ParametresService::sauvegarderBanque(const Banque& banque)
{
    ParametresSql params{{QStringLiteral("nom"), texte(banque.nom)}, {QStringLiteral("actif"), drapeau(banque.actif)}};
    if (banque.id == 0)
        return _ecrire("sauvegarderBanque", IssueInconnue::transmettre,
                       QStringLiteral("INSERT INTO banques (nom, actif) VALUES (:nom, :actif)"),
                       params);
    params.insert(QStringLiteral("id"), banque.id);
    return _ecrire("sauvegarderBanque", IssueInconnue::transmettre,
                   QStringLiteral("UPDATE banques SET nom=:nom, actif=:actif WHERE id=:id"),
                   params, true);
}

// Deletes the bank together with its accounts, as one transaction rather than through
// `_supprimer`, which runs a single statement.
bool ParametresService::supprimerBanque(int id)
{
    return proteger(source, "supprimerBanque", false, [&] {
        db_.transaction([&](ConnexionSql& c) {
            const ParametresSql params{{QStringLiteral("id"), id}};
            // The accounts go first, so at no step does an account point to a bank that is already
            // deleted. Their count is not checked, as a bank may have none.
            c.execute(QStringLiteral("DELETE FROM comptes_bancaires WHERE banque_id=:id"), params);
            // Checked inside the transaction: when the bank is already gone, the exception crosses
            // the transaction's lambda instead of letting it end normally after the accounts were
            // deleted.
            exigerLigne(c.execute(QStringLiteral("DELETE FROM banques WHERE id=:id"), params).affectedRows,
                        QStringLiteral("Cette banque n'existe plus."));
        });
        return true;
    }, IssueInconnue::transmettre);
}

QList<CompteBancaire> ParametresService::getComptesBancaires()
{
    // Sorted by bank id first, so the accounts of one bank follow each other and a caller can
    // group them in a single pass; within a bank they go by title.
    return _lister<CompteBancaire>("getComptesBancaires",
                                   QStringLiteral("SELECT * FROM comptes_bancaires ORDER BY banque_id, intitule"));
}

// The owning bank is set only at creation. An update ignores `compte.banque_id`, so an account
// cannot be moved to another bank through this method.
bool ParametresService::sauvegarderCompteBancaire(const CompteBancaire& compte)
{
    ParametresSql params{
        {QStringLiteral("int"), texte(compte.intitule)},
        {QStringLiteral("num"), texte(compte.numero_compte)},
        {QStringLiteral("actif"), drapeau(compte.actif)},
    };
    if (compte.id == 0) {
        params.insert(QStringLiteral("bid"), compte.banque_id);
        return _ecrire("sauvegarderCompteBancaire", IssueInconnue::transmettre,
                       QStringLiteral("INSERT INTO comptes_bancaires (banque_id, intitule, numero_compte, actif) "
                                      "VALUES (:bid, :int, :num, :actif)"),
                       params);
    }
    params.insert(QStringLiteral("id"), compte.id);
    return _ecrire("sauvegarderCompteBancaire", IssueInconnue::transmettre,
                   QStringLiteral("UPDATE comptes_bancaires SET intitule=:int, numero_compte=:num, actif=:actif "
                                  "WHERE id=:id"),
                   params, true);
}

// Removes the account alone and leaves its bank in place. An account that has already disappeared
// is reported with the given sentence, not as a plain false from a row count.
bool ParametresService::supprimerCompteBancaire(int id)
{
    return _supprimer("supprimerCompteBancaire", QStringLiteral("DELETE FROM comptes_bancaires WHERE id=:id"), id,
                      QStringLiteral("Ce compte bancaire n'existe plus."));
}
