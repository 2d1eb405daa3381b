#pragma once

class AuthService;
class CredentialsService;
class DatabaseService;
class ExportService;
class GoogleDriveBackupService;
class ImportService;
class ImpressionAutoService;
class NettoyageService;
class ParametresService;
class PartageTabletteService;
class SauvegardeService;

// The long-lived services of the process, composed once at start and handed to the views
// (which keep the reference, never reach for a global). Each lives until the process ends.
struct ServicesApplication {
    AuthService& auth;
    DatabaseService& db;
    CredentialsService& coffre;
    SauvegardeService& sauvegarde;
    ParametresService& parametres;
    GoogleDriveBackupService& drive;
    ImpressionAutoService& impressionAuto;
    PartageTabletteService& partageTablette;
    NettoyageService& nettoyage;
    ExportService& exportation;
    ImportService& importation;
};
