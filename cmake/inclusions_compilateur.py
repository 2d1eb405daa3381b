#!/usr/bin/env python3
"""Runs one compilation of a layer's library, then checks every file the compiler read.

The layers' include roots hide the layers above, but a path the compiler follows some other
way still reaches them: a macro that expands to a path, a directive continued on the next line
or broken by a comment, a path relative to the including file, an absolute path. Whatever the
route, the compiler names every file it opened in its dependency output (-MD -MF, which the
build asks of every compilation and ccache gives back on a hit): this launcher reads it once
the compilation has ended and refuses a file of a layer above, of a folder of services/ above
the compiled file's, or of a Qt module its library does not link. On a refusal it removes the
object and its dependency file, names each refused file and fails, so the build stops there.

    python3 inclusions_compilateur.py <rules.json> -- <the compilation's command…>

The rules (written at configure time by app/CMakeLists.txt, tarmelon_regles_inclusions):
  sources      the checkout (files read from it must sit in a floor the file may see)
  build        the build folder (files read from it must sit in one of `build_vus`)
  build_vus    folders of the build this library may read (its own and those of the libraries
               below: moc files, precompiled headers, generated headers)
  etages       the folders of app/ this library may read, bottom first; a file sees its own
               floor and those below it; a file outside every floor (moc, precompiled header)
               sees the library's own
  fichiers_vus files of the checkout outside the floors that it may read (precompiled headers)
  qt           Qt's include root, and `qt_vus` the modules this library may read (absent: all)
"""
import json
import os
import sys


def lire_dependances(chemin):
    """The files of a Make dependency file, in order, without the target."""
    with open(chemin, encoding="utf-8", errors="surrogateescape") as f:
        texte = f.read().replace("\\\n", " ")
    fichiers, mot, i = [], [], 0
    while i < len(texte):
        c = texte[i]
        if c == "\\" and i + 1 < len(texte) and texte[i + 1] in " #":
            mot.append(texte[i + 1])
            i += 2
            continue
        if c == "$" and texte[i + 1:i + 2] == "$":
            mot.append("$")
            i += 2
            continue
        if c.isspace():
            if mot:
                fichiers.append("".join(mot))
                mot = []
        else:
            mot.append(c)
        i += 1
    if mot:
        fichiers.append("".join(mot))
    # The first word is the target ("obj.o:"); the rest are the files read.
    while fichiers and not fichiers[0].endswith(":"):
        fichiers.pop(0)
    return [f for f in fichiers[1:] if not f.endswith(":")]


def sous(chemin, dossier):
    return chemin == dossier or chemin.startswith(dossier + os.sep)


def etage_de(chemin, regles):
    """The index of the deepest floor holding `chemin` (a real path under app/), else None."""
    app = os.path.join(regles["sources"], "app")
    meilleur, longueur = None, -1
    for n, etage in enumerate(regles["etages"]):
        dossier = os.path.join(app, etage)
        if sous(chemin, dossier) and len(dossier) > longueur:
            meilleur, longueur = n, len(dossier)
    return meilleur


def membres_groupe(source):
    """The files a grouped compilation unit includes (its members), by their real paths."""
    membres = []
    try:
        with open(source, encoding="utf-8") as f:
            for ligne in f:
                ligne = ligne.strip()
                if ligne.startswith("#include") and '"' in ligne:
                    membres.append(os.path.realpath(ligne.split('"')[1]))
    except OSError:
        pass
    return membres


def etage_permis(source, regles):
    """The highest floor the compiled file may read: its own (a group's: its highest member's)."""
    haut = regles["etage_haut"]
    if source is None:
        return haut
    reel = os.path.realpath(source)
    candidats = [reel]
    if not sous(reel, regles["sources"]) or sous(reel, regles["build"]):
        candidats = membres_groupe(reel) or [reel]
    etages = [etage_de(c, regles) for c in candidats]
    if any(e is None for e in etages):
        return haut
    return max(etages)


def refus(fichiers, source, regles):
    permis = etage_permis(source, regles)
    sources, build = regles["sources"], regles["build"]
    app = os.path.join(sources, "app")
    qt = regles.get("qt")
    qt_vus = regles.get("qt_vus")
    refuses = []
    for fichier in fichiers:
        reel = os.path.realpath(fichier)
        if sous(reel, build):
            if not any(sous(reel, d) for d in regles["build_vus"]):
                refuses.append((fichier, reel, "fichier de construction d’une couche au-dessus"))
        elif reel in regles["fichiers_vus"]:
            continue
        elif sous(reel, sources):
            etage = etage_de(reel, regles) if sous(reel, app) else None
            if etage is None:
                refuses.append((fichier, reel, "hors des couches de cette bibliothèque"))
            elif etage > permis:
                refuses.append((fichier, reel, "%s au-dessus de %s" % (
                    regles["etages"][etage], regles["etages"][permis])))
        elif qt and qt_vus is not None and sous(reel, qt):
            module = os.path.relpath(reel, qt).split(os.sep)[0]
            if module not in qt_vus:
                refuses.append((fichier, reel, "module Qt %s non lié par cette couche" % module))
    return refuses


def argument(commande, option):
    for n, a in enumerate(commande[:-1]):
        if a == option:
            return commande[n + 1]
    return None


def main():
    if len(sys.argv) < 4 or sys.argv[2] != "--":
        print("Usage : inclusions_compilateur.py <règles.json> -- <commande…>", file=sys.stderr)
        return 2
    with open(sys.argv[1], encoding="utf-8") as f:
        regles = json.load(f)
    regles["sources"] = os.path.realpath(regles["sources"])
    regles["build"] = os.path.realpath(regles["build"])
    regles["build_vus"] = [os.path.realpath(d) for d in regles["build_vus"]]
    if regles.get("qt"):
        regles["qt"] = os.path.realpath(regles["qt"])
    regles["fichiers_vus"] = [os.path.realpath(f) for f in regles.get("fichiers_vus", [])]
    regles["etage_haut"] = len(regles["etages"]) - 1
    commande = sys.argv[3:]
    statut = os.spawnvp(os.P_WAIT, commande[0], commande)
    if statut != 0:
        return statut if statut > 0 else 1
    dependances, objet = argument(commande, "-MF"), argument(commande, "-o")
    if dependances is None:
        print("inclusions_compilateur.py : la compilation ne donne pas ses dépendances (-MF)", file=sys.stderr)
        return 1
    refuses = refus(lire_dependances(dependances), argument(commande, "-c"), regles)
    if not refuses:
        return 0
    for chemin in (objet, dependances):
        if chemin:
            try:
                os.remove(chemin)
            except OSError:
                pass
    source = argument(commande, "-c") or objet
    print("%s : inclut ce que sa couche ne voit pas (%d) :" % (source, len(refuses)), file=sys.stderr)
    for fichier, reel, raison in refuses:
        nom = os.path.relpath(reel, regles["sources"]) if sous(reel, regles["sources"]) else reel
        print("    %s (%s)" % (nom, raison), file=sys.stderr)
    print("Une couche n'inclut que la sienne et celles du dessous, par son chemin depuis app/ "
          "(docs/ARCHITECTURE.md, Layout).", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
