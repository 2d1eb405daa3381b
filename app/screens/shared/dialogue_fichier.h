#pragma once

class QFileDialog;

// Every file dialog of the application: the toolkit's own (never the system's), speaking
// French whatever the system's language. Its words come from the toolkit's French texts
// (`installerTraductionsQt`); what those leave to the system's language is written here: a
// folder's type "Dossier", a file's size in French units and its date "dd/MM/yyyy HH:mm"
// (`Formatters::dateHeure`). Call it before the dialog opens.
void preparerDialogueFichier(QFileDialog* dialogue);
