#pragma once

// The toolkit's own texts in French (context menus, button boxes, the print and file
// dialogs), from the translations installed with Qt. Call once, after the application object
// exists. False when they are not installed: the toolkit then speaks English.
bool installerTraductionsQt();
