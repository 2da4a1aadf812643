#pragma once
// The wiring of the program: the framework declares a slot for every window
// or routine of a folder built on it, and these functions fill them, one per
// folder. Call wireAll() once, after the QApplication exists and before the
// program runs; a slot left unfilled keeps the framework's own behaviour.
// Nothing here fails or throws.

namespace till::app {

// The printer list of the settings folder behind its menu item.
void wireSettings();

// The help window behind the "?" of the user administration.
void wireHelp();

// fun_klio in the program's expression scope.
void wireSiblings();

// The customer's contact window behind the finder's "kontakty klienta".
void wireContacts();

// The shared FTP deletion behind the finder's remote-file deletion.
void wireFtp();

// Every folder's windows, in one call.
void wireAll();

}  // namespace till::app
