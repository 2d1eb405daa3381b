#!/usr/bin/env python3
"""Groups a target's C++ files for a grouped ("unity") build: each group is compiled as one
file that includes its members one after the other, so the headers are read and the inline
code is compiled once a group instead of once a file.

Files of one group share one translation unit, so a name private to one of them (anonymous
namespace, `static`, a namespace-scope `const` or `constexpr`, a file-level `using` alias)
becomes visible to the next ones. A clash of two such names fails to compile or, worse, an
overload of one file could quietly be chosen for a call of another. So two files join one group
only when their private names are disjoint, when they bring the same `using namespace`
directives (those reach every file after them), and when neither defines macros; the others are
compiled alone, as in the usual build.

    groupes_compilation.py TAILLE fichier.cpp...   ->   one "fichier|groupe" line a grouped file
    groupes_compilation.py TAILLE --cible NOM fichier.cpp... [--cible NOM fichier.cpp...]...
                                                   ->   one "NOM|fichier|groupe" line a grouped file
"""
import re
import sys

MOTS_CLES = {
    "alignas", "auto", "bool", "char", "class", "const", "constexpr", "consteval", "constinit",
    "decltype", "double", "enum", "explicit", "extern", "float", "friend", "inline", "int", "long",
    "mutable", "noexcept", "operator", "override", "return", "short", "signed", "static",
    "struct", "template", "thread_local", "typename", "union", "unsigned", "using", "virtual",
    "void", "volatile", "final", "default", "delete", "sizeof", "new", "this", "true", "false",
    "nullptr", "if", "else", "for", "while", "do", "switch", "case", "break", "continue",
    "namespace", "typedef", "try", "catch", "throw", "const_cast", "static_cast", "public",
    "private", "protected", "Q_OBJECT", "Q_GADGET", "Q_ENUM", "Q_PROPERTY", "signals", "slots",
}

JETON = re.compile(r"[A-Za-z_]\w*|::|\d[\w.']*|\S")


# The characters that may begin a comment, a literal or a line: the text between them is
# copied in one piece.
MARQUANTS = re.compile(r"[\n\"'/R]")


def nettoyer(texte):
    """The text without comments, literals and preprocessor lines; the names of its macros."""
    macros = []
    sortie = []
    i, n = 0, len(texte)
    debut_ligne = True
    while i < n:
        if debut_ligne:
            j = i
            while j < n and texte[j] in " \t":
                j += 1
            sortie.append(texte[i:j])
            i = j
            if i < n and texte[i] == "#":
                fin = i
                while True:
                    fin = texte.find("\n", fin)
                    if fin < 0:
                        fin = n
                        break
                    if texte[fin - 1] == "\\":
                        fin += 1
                        continue
                    break
                m = re.match(r"#\s*define\s+(\w+)", texte[i:fin])
                if m:
                    macros.append(m.group(1))
                sortie.append("\n")
                i = fin + 1
                continue
            if i >= n:
                break
        m = MARQUANTS.search(texte, i)
        j = m.start() if m else n
        if j > i:
            sortie.append(texte[i:j])
            debut_ligne = False
            i = j
            continue
        c = texte[i]
        debut_ligne = c == "\n"
        if texte.startswith("//", i):
            fin = texte.find("\n", i)
            i = n if fin < 0 else fin
            continue
        if texte.startswith("/*", i):
            fin = texte.find("*/", i + 2)
            i = n if fin < 0 else fin + 2
            sortie.append(" ")
            continue
        if c == "R":
            m = re.match(r'R"([^(]*)\(', texte[i:i + 20])
            if m:
                fin = texte.find(")" + m.group(1) + '"', i)
                i = n if fin < 0 else fin + len(m.group(1)) + 2
                sortie.append(' "" ')
                continue
        # A digit separator (1'000) is not a character literal.
        if c == "'" and i > 0 and texte[i - 1].isalnum():
            i += 1
            continue
        if c in "\"'":
            j = i + 1
            while j < n and texte[j] != c:
                j += 2 if texte[j] == "\\" else 1
            sortie.append(' "" ')
            i = j + 1
            continue
        sortie.append(c)
        i += 1
    return "".join(sortie), macros


def nom_declare(instruction):
    """The name an instruction at namespace scope declares, or None."""
    jetons = list(instruction)
    # template <...> in front
    while jetons and jetons[0] == "template":
        profondeur, k = 0, 1
        while k < len(jetons):
            if jetons[k] == "<":
                profondeur += 1
            elif jetons[k] == ">":
                profondeur -= 1
                if profondeur == 0:
                    break
            k += 1
        jetons = jetons[k + 1:]
    if not jetons:
        return None
    if jetons[0] == "using":
        if len(jetons) > 2 and jetons[2] == "=":
            return jetons[1]
        return None
    if jetons[0] in ("class", "struct", "union", "enum"):
        for j in jetons[1:]:
            if j in ("class", "struct") or j in MOTS_CLES:
                continue
            if re.match(r"[A-Za-z_]\w*$", j):
                return j
            return None
    # A function or a variable: the last name before the first "(", "=", "{", "[" or the end.
    dernier = None
    profondeur = 0
    for k, j in enumerate(jetons):
        if j == "<":
            profondeur += 1
        elif j == ">" and profondeur:
            profondeur -= 1
        elif profondeur == 0 and j in ("(", "=", "{", "[", ";", ":"):
            if j == ":" and k + 1 < len(jetons) and jetons[k + 1] == ":":
                continue
            break
        elif profondeur == 0 and re.match(r"[A-Za-z_]\w*$", j) and j not in MOTS_CLES:
            if k > 0 and jetons[k - 1] == "::":
                dernier = None  # a member defined out of its class: not a new name
                continue
            dernier = j
    return dernier


def analyser(chemin):
    """(private names, using-namespace directives, defines macros) of one file."""
    with open(chemin, encoding="utf-8", errors="replace") as f:
        texte, macros = nettoyer(f.read())
    jetons = JETON.findall(texte)
    noms, directives = set(), set()
    portees = []  # "anonyme", "nommee" or "autre", one per open brace
    instruction = []
    k = 0
    while k < len(jetons):
        j = jetons[k]
        au_niveau_fichier = all(p != "autre" for p in portees)
        if j == "{":
            if au_niveau_fichier and instruction[:1] == ["namespace"]:
                portees.append("anonyme" if len(instruction) == 1 else "nommee")
            elif au_niveau_fichier and instruction[:2] == ["extern", '""']:
                portees.append("nommee")
            else:
                if au_niveau_fichier:
                    privee(instruction, portees, noms)
                portees.append("autre")
            instruction = []
        elif j == "}":
            if portees:
                portees.pop()
            instruction = []
        elif j == ";":
            if au_niveau_fichier:
                if instruction[:2] == ["using", "namespace"]:
                    directives.add("".join(instruction[2:]))
                else:
                    privee(instruction, portees, noms)
            instruction = []
        elif au_niveau_fichier:
            instruction.append(j)
        k += 1
    return noms, directives, bool(macros)


def privee(instruction, portees, noms):
    """Adds the name that `instruction` declares if it is private to the file."""
    if not instruction:
        return
    anonyme = "anonyme" in portees
    interne = anonyme or "static" in instruction[:3] or (
        ("constexpr" in instruction or "const" in instruction[:2])
        and "(" not in instruction and "inline" not in instruction and "extern" not in instruction)
    alias = instruction[0] == "using" and len(instruction) > 2 and instruction[2] == "="
    if interne or alias:
        nom = nom_declare(instruction)
        # A name in capitals is a macro's (TEST_F, Q_DECLARE_METATYPE), not a declaration.
        if nom and not re.fullmatch(r"[A-Z0-9_]+", nom):
            noms.add(nom)


def grouper(taille, chemins, prefixe):
    groupes = []  # [directives, names, files]
    for chemin in chemins:
        noms, directives, macros = analyser(chemin)
        if macros:
            continue
        cle = frozenset(directives)
        for g in groupes:
            if g[0] == cle and len(g[2]) < taille and not (g[1] & noms):
                g[1] |= noms
                g[2].append(chemin)
                break
        else:
            groupes.append([cle, set(noms), [chemin]])
    for numero, (_, _, fichiers) in enumerate(groupes):
        if len(fichiers) < 2:
            continue
        for chemin in fichiers:
            print(f"{prefixe}{chemin}|groupe{numero}")


def main():
    taille = int(sys.argv[1])
    arguments = sys.argv[2:]
    if not arguments or arguments[0] != "--cible":
        grouper(taille, arguments, "")
        return
    # Several targets in one run, each grouped apart: "--cible NAME files…" each.
    cibles = []
    for argument in arguments:
        if cibles and cibles[-1][0] is None:
            cibles[-1][0] = argument
        elif argument == "--cible":
            cibles.append([None, []])
        else:
            cibles[-1][1].append(argument)
    for cible, chemins in cibles:
        grouper(taille, chemins, f"{cible}|")


if __name__ == "__main__":
    main()
