#pragma once

// What a till should hold at its closing: one rule for the closing being made
// (`CaisseArretData`), the stored one (`ArretHistorique`) and the closing ticket built from
// either. Each formula keeps its order of operations: the last digits of the results depend
// on it, and the expected cash stored with a closing must match the one shown before it to
// the last digit. Amounts in FCFA.
namespace AttenduCaisse {

// The cash the drawer should hold: the system cash (sales, client payments, credit notes
// created and amounts put on account, in cash) less the cash expenses, the credit notes paid
// in cash and the returns refunded in cash.
inline double especes(double especesSysteme, double depensesCaisse, double avoirsPayesEspeces,
                      double retoursEspeces)
{
    return especesSysteme - depensesCaisse - avoirsPayesEspeces - retoursEspeces;
}

// Mobile money or card: what the system recorded that way less the credit notes paid that way.
inline double autreMoyen(double systeme, double avoirsPayes) { return systeme - avoirsPayes; }

// Every means together, from the expected cash.
inline double global(double especesAttendues, double mobile, double avoirsPayesMobile, double carte,
                     double avoirsPayesCarte)
{
    return especesAttendues + autreMoyen(mobile, avoirsPayesMobile) + autreMoyen(carte, avoirsPayesCarte);
}

} // namespace AttenduCaisse
