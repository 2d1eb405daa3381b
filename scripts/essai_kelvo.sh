#!/usr/bin/env bash
# Writes a trial Kelvo SHOP file for the data screen's "KELVO SHOP" tab, on a PC without
# the Access tools: into DOSSIER, stand-in `mdb-tables` and `mdb-export` (shell scripts
# answering as the real tools do, with the arguments that the program gives them), the
# tables they serve (DOSSIER/kelvo_essai/<table>.csv) and an empty "DONNEES Kelvo SHOP.accdb".
#
#   essai_kelvo.sh DOSSIER
#
# Then start the program with DOSSIER first on PATH and analyse DOSSIER/DONNEES Kelvo SHOP.accdb:
#   PATH="DOSSIER:$PATH" bash scripts/demarrer.sh
#
# The twenty tables hold a small shop: families, products and clients with accents, suppliers,
# open balances (one at 0, which the analysis leaves out), credit notes, expenses (one with a
# memo over two lines), a withdrawal of defective goods, supplier orders with their lines,
# stock corrections, ten days of sales (one on credit, some of two lines), repayments and
# the till closings of those days. Running it again writes the same files.
set -euo pipefail

if [ $# -ne 1 ] || [ -z "$1" ]; then
  echo "Usage : essai_kelvo.sh DOSSIER" >&2
  exit 2
fi
DOSSIER="$1"
mkdir -p "$DOSSIER/kelvo_essai"
DONNEES="$DOSSIER/kelvo_essai"

# The tools. mdb-tables -1 FICHIER; mdb-export [options] FICHIER TABLE. A file that is not
# there, or a table that the file does not hold, fails as the real tools do.
cat > "$DOSSIER/mdb-tables" <<'OUTIL'
#!/bin/sh
# Stand-in for mdbtools' mdb-tables over the trial Kelvo SHOP tables (scripts/essai_kelvo.sh).
for fichier; do :; done
if [ ! -f "$fichier" ]; then echo "Couldn't open database." >&2; exit 1; fi
exec cat "$(dirname "$0")/kelvo_essai/tables.txt"
OUTIL
cat > "$DOSSIER/mdb-export" <<'OUTIL'
#!/bin/sh
# Stand-in for mdbtools' mdb-export over the trial Kelvo SHOP tables (scripts/essai_kelvo.sh).
fichier=""; table=""
for argument; do fichier="$table"; table="$argument"; done
if [ ! -f "$fichier" ]; then echo "Couldn't open database." >&2; exit 1; fi
D="$(dirname "$0")/kelvo_essai"
if ! grep -qxF -- "$table" "$D/tables.txt"; then echo "Error: Table $table does not exist in this database." >&2; exit 1; fi
exec cat "$D/$table.csv"
OUTIL
chmod 755 "$DOSSIER/mdb-tables" "$DOSSIER/mdb-export"
: > "$DOSSIER/DONNEES Kelvo SHOP.accdb"

# One row of the current table, after its header: ligne VALEUR… A value written "=texte" is
# a text field, put between double quotes with its own quotes doubled, as mdb-export does.
ligne() {
  local sortie="" separateur="" champ
  for champ; do
    if [ "${champ:0:1}" = "=" ]; then champ="${champ:1}"; champ="\"${champ//\"/\"\"}\""; fi
    sortie+="$separateur$champ"; separateur=","
  done
  printf '%s\n' "$sortie" >> "$FICHIER"
}
table() { FICHIER="$DONNEES/$1.csv"; printf '%s\n' "$2" > "$FICHIER"; printf '%s\n' "$1" >> "$DONNEES/tables.txt"; }
: > "$DONNEES/tables.txt"

JOURS=()
for d in $(seq 10 19); do JOURS+=("03/$d/2025"); done
NB_J=${#JOURS[@]}
HEURE="12/30/1899"

FAMILLES=("Bières" "Sodas" "Eaux minérales" "Vins" "Spiritueux" "Jus de fruits")
table T_Famille "Famille"
for f in "${FAMILLES[@]}"; do ligne "=$f"; done

# name|family|purchase price|unit price
PRODUITS=(
  "Bière blonde 65cl|Bières|450|650" "Bière ambrée 33cl|Bières|380|550" "Bière brune 65cl|Bières|470|700"
  "Bière sans alcool 33cl|Bières|350|500" "Panaché 33cl|Bières|300|450" "Bière blanche 50cl|Bières|520|750"
  "Soda orange 33cl|Sodas|250|400" "Soda cola 33cl|Sodas|250|400" "Limonade 1L|Sodas|400|600"
  "Tonic 25cl|Sodas|300|450" "Soda gingembre 33cl|Sodas|280|450" "Eau minérale 1,5L|Eaux minérales|200|350"
  "Eau gazeuse 50cl|Eaux minérales|220|350" "Eau minérale 50cl|Eaux minérales|120|250"
  "Vin rouge Côtes 75cl|Vins|2500|4000" "Vin rosé Provence 75cl|Vins|2800|4500" "Vin blanc sec 75cl|Vins|2600|4200"
  "Vin mousseux brut 75cl|Vins|3500|5500" "Rhum vieux 70cl|Spiritueux|6000|9000" "Gin « London » 70cl|Spiritueux|5500|8500"
  "Whisky 12 ans 70cl|Spiritueux|12000|18000" "Liqueur de café 50cl|Spiritueux|4500|7000" "Vodka 70cl|Spiritueux|5000|7500"
  "Jus de bissap 50cl|Jus de fruits|300|500" "Jus de gingembre 50cl|Jus de fruits|300|500" "Jus d'ananas 1L|Jus de fruits|600|900"
  "Jus de mangue 1L|Jus de fruits|650|950" "Jus de tamarin 50cl|Jus de fruits|320|500" "Cocktail de fruits 1L|Jus de fruits|700|1000"
  "Crème de cassis 50cl|Spiritueux|3800|5800"
)
NOM_P=(); FAM_P=(); PA_P=(); PV_P=()
for produit in "${PRODUITS[@]}"; do
  IFS='|' read -r nom famille achat prix <<< "$produit"
  NOM_P+=("$nom"); FAM_P+=("$famille"); PA_P+=("$achat"); PV_P+=("$prix")
done
NB_P=${#PRODUITS[@]}
table T_tarif "CodeProduit,Désignation,Famille,Prix_Achat,Prix_unitaire,Prix_Revendeur,Qté_Boutique,Qté_Magasin"
for i in "${!PRODUITS[@]}"; do
  pv=${PV_P[$i]}
  ligne "=$(printf 'P%03d' $((i + 1)))" "=${NOM_P[$i]}" "=${FAM_P[$i]}" "${PA_P[$i]}" \
        "$pv" "$((pv - 50))" "$(( (i * 7) % 48 )).00" "$(( (i % 4) * 24 ))"
done

CLIENTS=("Maquis Chez Aïcha" "Bar Le Baobab" "Hôtel de la Lagune" "Restaurant L'Étoile" "Épicerie Koné & Fils"
         "Cave Saint-Éloi" "Traiteur Nadège" "Buvette du Marché" "Café des Sports" "Snack La Paillote"
         "Mme Adjoua Brou" "M. Sékou Diabaté" "Mme Fatoumata Cissé" "M. Jérôme N'Guessan" "Mme Hélène Yao")
for i in $(seq 1 15); do CLIENTS+=("Client $(printf '%02d' $i) – Quartier Sud"); done
table tblClient "NomClient,Adresse,Responsable,ContactResponsable"
for i in "${!CLIENTS[@]}"; do
  if [ $((i % 4)) -eq 3 ]; then resp=""; else resp="=Gérant $((i + 1))"; fi
  ligne "=${CLIENTS[$i]}" "=Rue $((i + 10)), Cocody" "$resp" "=07 07 $(printf '%02d' $i) 12 34"
done

FOURNISSEURS=("Brasserie du Littoral" "Société des Eaux Pures" "Distillerie Côte d'Ivoire" "Vins & Spiritueux Import"
              "Jus Naturels Sàrl" "Grossiste Abobo" "Dépôt Treichville" "Sodas Express" "Glacière Centrale"
              "Import Boissons Fraîches" "Cash & Carry Plateau" "Vins d'Ailleurs")
table tblFournisseurs "NomFournisseurs,Adresse,Responsable,ContactResponsable"
for i in "${!FOURNISSEURS[@]}"; do
  ligne "=${FOURNISSEURS[$i]}" "=Zone industrielle $((i + 1))" "=Mme Bamba" "=05 05 $(printf '%02d' $i) 00 00"
done

table T_OperationCredit "NomClient,Reste"
for i in $(seq 0 11); do ligne "=${CLIENTS[$i]}" "$(( (i + 1) * 2500 )).00"; done
ligne "=${CLIENTS[12]}" "0.00"
ligne "" "4000.00"

table T_OperationFCredit "NomFournisseurs,Reste"
for i in 0 1 2 3 4; do ligne "=${FOURNISSEURS[$i]}" "$(( (i + 1) * 75000 )).00"; done
ligne "=${FOURNISSEURS[5]}" "0.00"

table T_Avoir "NomClient,MontantAvoir,IdOperation"
for i in $(seq 0 19); do ligne "=${CLIENTS[$i]}" "$(( (i + 1) * 500 )).00" "$((100 + i))"; done
ligne "" "1500.00" "120"

DEPENSES=("Transport des casiers" "Électricité" "Entretien du réfrigérateur" "Glace pour la vitrine" "Sacs et emballages"
          "Réparation de la porte" "Frais de téléphone" "Nettoyage" "Gardiennage de nuit" "Petit matériel")
for t in tblDepenses tblDepensesHC; do
  table "$t" "Date,Categorie,Designation,Montant,N°Piece"
  for i in "${!DEPENSES[@]}"; do
    if [ "$t" = tblDepenses ]; then cat="Caisse"; pre="PC"; else cat="Comptabilité"; pre="HC"; fi
    ligne "${JOURS[$((i % NB_J))]} 00:00:00" "=$cat" "=${DEPENSES[$i]}" "$(( (i + 1) * 1250 )).50" "=$pre-$((i + 1))"
  done
done
ligne "${JOURS[2]} 00:00:00" "=Divers" "=Achat de seaux
et de torchons pour le bar" "3500.00" ""

table T_Def "Operateur,IdRetrait,MontantRetrait,DateRetrait"
table T_Defectueux "IdRetrait,Operateur,Désignation,DateRetrait,Prix_unitaire,Quantité,Prix_total"
for r in $(seq 1 12); do
  op=$( [ $((r % 2)) -eq 0 ] && echo "Aïcha" || echo "Moussa" )
  montant=0
  for k in 0 1; do
    p=$(( (r * 5 + k * 3) % NB_P )); pu=${PV_P[$p]}; n=$((k + 1))
    montant=$((montant + pu * n))
    FICHIER="$DONNEES/T_Defectueux.csv"; ligne "$r" "=$op" "=${NOM_P[$p]}" "${JOURS[$((r % NB_J))]} 00:00:00" "$pu" "$n" "$((pu * n))"
  done
  FICHIER="$DONNEES/T_Def.csv"; ligne "=$op" "$r" "$montant" "${JOURS[$((r % NB_J))]} 00:00:00"
done

table T_OperationF "IdOperation,DateOperation,HeureOperation,NomFournisseurs,ModePaiement,TotalPaiement"
table tblAchat "IdCommande,Désignation,Prix_unitaire,Quantité,Prix_total"
for c in $(seq 1 12); do
  total=0
  for k in 0 1 2; do
    p=$(( (c * 4 + k) % NB_P )); pa=${PA_P[$p]}; n=$(( (k + 1) * 12 ))
    total=$((total + pa * n))
    FICHIER="$DONNEES/tblAchat.csv"; ligne "$c" "=${NOM_P[$p]}" "$pa" "$n" "$((pa * n))"
  done
  mode=$( [ $((c % 2)) -eq 0 ] && echo "Crédit" || echo "Espèces" )
  FICHIER="$DONNEES/T_OperationF.csv"
  ligne "$c" "${JOURS[$((c % NB_J))]} 00:00:00" "$HEURE $(printf '%02d' $((c + 6))):30:00" "=${FOURNISSEURS[$((c % ${#FOURNISSEURS[@]}))]}" "=$mode" "$total"
done

table T_Correction "IdCorrection,DateCorrection,HeureCorrection,NatureCorrection,Caissier,Vendeur"
table tblCorrection "IdOperation,Désignation,QteAv"
for c in $(seq 1 10); do
  nature=$( [ $((c % 3)) -eq 2 ] && echo "Casse" || echo "Inventaire" )
  FICHIER="$DONNEES/T_Correction.csv"; ligne "$c" "${JOURS[$((c - 1))]} 00:00:00" "$HEURE 20:$(printf '%02d' "$c"):00" "=$nature" "=Aïcha" "=Moussa"
  FICHIER="$DONNEES/tblCorrection.csv"
  for k in 0 1 2; do p=$(( (c * 9 + k) % NB_P )); ligne "$c" "=${NOM_P[$p]}" "$(( (c + k) * 3 ))"; done
done

# Ten days of sales, twelve a day: every third one has a second line, the fifth of the
# second day is on credit to a client, a few name a client.
table T_Operation "IdCaisse,IdOperation,DateOperation,HeureOperation,NomClient,TotalPaiement,MontantPaye,ModePayement"
table tblVente "IdOperation,Date_vente,Désignation,Prix_unitaire,Quantité,Prix_total"
id=0
for j in $(seq 0 $((NB_J - 1))); do
  for s in $(seq 0 11); do
    id=$((id + 1)); total=0
    nl=1; [ $((s % 3)) -eq 0 ] && nl=2
    for k in $(seq 1 "$nl"); do
      p=$(( (id * 7 + k) % NB_P )); pu=${PV_P[$p]}; n=$(( (id + k) % 4 + 1 ))
      total=$((total + pu * n))
      FICHIER="$DONNEES/tblVente.csv"; ligne "$id" "${JOURS[$j]} 00:00:00" "=${NOM_P[$p]}" "$pu" "$n" "$((pu * n))"
    done
    client=""; mode="Espèces"; paye=$total
    if [ "$j" -eq 1 ] && [ "$s" -eq 4 ]; then client="=${CLIENTS[1]}"; mode="Crédit"; paye=0
    elif [ $((s % 5)) -eq 2 ]; then client="=${CLIENTS[$(( (id + j) % ${#CLIENTS[@]} ))]}"
    fi
    FICHIER="$DONNEES/T_Operation.csv"
    ligne 1 "$id" "${JOURS[$j]} 00:00:00" "$HEURE $(printf '%02d' $((9 + s))):$(printf '%02d' $((s * 4))):00" "$client" "$total" "$paye" "=$mode"
  done
done

table T_Arret "Date_Arret,Vendeur,Administrateur,Mt_Final,Mt_Caisse,Mt_Depenses,Mt_AvoirsPayes"
for j in $(seq 0 $((NB_J - 1))); do ligne "${JOURS[$j]} 21:30:00" "=Moussa" "=Gérant" "$(( 120000 + j * 15000 )).00" "$(( 119500 + j * 15000 )).00" "2500.00" "0.00"; done

table T_CreditPayes "IdPaiement,DateOperation,HeureOperation,NomClient,MontantPaye"
for i in $(seq 0 19); do ligne "$((i + 1))" "${JOURS[$((i % NB_J))]} 00:00:00" "$HEURE 1$((i % 10)):15:00" "=${CLIENTS[$i]}" "$(( (i + 1) * 1000 )).00"; done

table T_FCreditPayes "IdPaiement,DateOperation,HeureOperation,NomFournisseurs,MontantPaye"
for i in $(seq 0 11); do ligne "$((i + 1))" "${JOURS[$((i % NB_J))]} 00:00:00" "$HEURE 16:$(printf '%02d' $i):00" "=${FOURNISSEURS[$i]}" "$(( (i + 1) * 20000 )).00"; done

echo "Fichier d'essai Kelvo SHOP écrit : $DOSSIER/DONNEES Kelvo SHOP.accdb"
echo "Lancez le programme avec $DOSSIER en tête du PATH, puis analysez ce fichier dans l'onglet « KELVO SHOP »."
