#pragma once

#include <QColor>
#include <QDate>
#include <QString>

// The records of the statistics: figures of a period as the statistics service read them.
// Each is an immutable value, set whole by its constructor. Amounts are FCFA.

// The key figures of one period.
class StatKpis {
public:
    StatKpis() = default; // every figure 0
    StatKpis(double caPaye, double versementsClient, double depensesCaisse, double depensesComptables, double retours,
             double avoirsPayes, double avoirsCrees, double versCompte, double caTtc, int nbVentes,
             double caTtcPrecedent, int nbVentesPrecedent, double creances, double benefice, double retoursEspeces,
             double creditAccorde)
        : caPaye_(caPaye), versementsClient_(versementsClient), depensesCaisse_(depensesCaisse),
          depensesComptables_(depensesComptables), retours_(retours), avoirsPayes_(avoirsPayes),
          avoirsCrees_(avoirsCrees), versCompte_(versCompte), caTtc_(caTtc), nbVentes_(nbVentes),
          caTtcPrecedent_(caTtcPrecedent), nbVentesPrecedent_(nbVentesPrecedent), creances_(creances),
          benefice_(benefice), retoursEspeces_(retoursEspeces), creditAccorde_(creditAccorde)
    {
    }

    // Sales encashed: per sale, what was received up to its total less the client's own
    // account credit used (the change given back left the till), never below 0: what the
    // sale's payment rows hold, as the till's closing counts them.
    double caPaye() const { return caPaye_; }
    double versementsClient() const { return versementsClient_; } // client repayments
    double depensesCaisse() const { return depensesCaisse_; }
    double depensesComptables() const { return depensesComptables_; }
    double retours() const { return retours_; }         // product returns, however refunded
    // The returns refunded in cash out of a till; one credited to a client's account moved
    // no money.
    double retoursEspeces() const { return retoursEspeces_; }
    double avoirsPayes() const { return avoirsPayes_; } // credit notes paid out
    double avoirsCrees() const { return avoirsCrees_; }
    double versCompte() const { return versCompte_; } // overpayments put on a client account
    double caTtc() const { return caTtc_; }           // sales amount
    int nbVentes() const { return nbVentes_; }
    double caTtcPrecedent() const { return caTtcPrecedent_; } // of the previous period of equal length
    int nbVentesPrecedent() const { return nbVentesPrecedent_; }
    double creances() const { return creances_; } // what clients owe now, whatever the period
    double benefice() const { return benefice_; } // approximate, at today's purchase prices
    // What the shop let its clients owe on the period's sales: each sale's total less what
    // was paid and less the client's own account credit used (a debt the shop owed, settled).
    double creditAccorde() const { return creditAccorde_; }

    // Money in (sales encashed, repayments, credit notes created, put on account) minus
    // money out (both kinds of expenses, returns refunded in cash, credit notes paid out).
    double netEspeces() const
    {
        return caPaye_ + versementsClient_ + avoirsCrees_ + versCompte_
               - (depensesCaisse_ + depensesComptables_ + retoursEspeces_ + avoirsPayes_);
    }

private:
    double caPaye_ = 0;
    double versementsClient_ = 0;
    double depensesCaisse_ = 0;
    double depensesComptables_ = 0;
    double retours_ = 0;
    double avoirsPayes_ = 0;
    double avoirsCrees_ = 0;
    double versCompte_ = 0;
    double caTtc_ = 0;
    int nbVentes_ = 0;
    double caTtcPrecedent_ = 0;
    int nbVentesPrecedent_ = 0;
    double creances_ = 0;
    double benefice_ = 0;
    double retoursEspeces_ = 0;
    double creditAccorde_ = 0;
};

// The sales of one calendar day (or of a week, when a view adds days up).
class StatCaveJour {
public:
    StatCaveJour(QDate jour, int nbVentes, double caTtc, double caPaye, double creditAccorde)
        : jour_(jour), nbVentes_(nbVentes), caTtc_(caTtc), caPaye_(caPaye), creditAccorde_(creditAccorde)
    {
    }
    QDate jour() const { return jour_; }
    int nbVentes() const { return nbVentes_; }
    double caTtc() const { return caTtc_; }
    double caPaye() const { return caPaye_; }               // as StatKpis::caPaye
    double creditAccorde() const { return creditAccorde_; } // as StatKpis::creditAccorde

private:
    QDate jour_;
    int nbVentes_ = 0;
    double caTtc_ = 0;
    double caPaye_ = 0;
    double creditAccorde_ = 0;
};

// One product among the best sold of a period.
class StatProduit {
public:
    StatProduit(QString nom, QString categorie, double qteVendue, double caTtc)
        : nom_(std::move(nom)), categorie_(std::move(categorie)), qteVendue_(qteVendue), caTtc_(caTtc)
    {
    }
    QString nom() const { return nom_; }
    QString categorie() const { return categorie_; } // empty without category
    double qteVendue() const { return qteVendue_; }
    double caTtc() const { return caTtc_; }

private:
    QString nom_;
    QString categorie_;
    double qteVendue_ = 0;
    double caTtc_ = 0;
};

// The money of one payment mode over a period.
class StatModePaiement {
public:
    // The icon that stands for a mode.
    enum class Icone { billets, telephone, carteBancaire, banque, attente, argent };

    StatModePaiement(QString mode, double montant, int nb) : mode_(std::move(mode)), montant_(montant), nb_(nb) {}
    QString mode() const { return mode_; } // normalised: "especes", "mobile", "carte", "credit"…
    double montant() const { return montant_; }
    int nb() const { return nb_; } // folios or repayments behind the amount

    QString label() const;
    Icone icone() const;

private:
    QString mode_;
    double montant_ = 0;
    int nb_ = 0;
};
