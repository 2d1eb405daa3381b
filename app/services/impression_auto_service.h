#pragma once

class AuthService;
class DatabaseService;

// Automatic printing of the documents that sale stations queue for this PC. The root view
// starts it while a user is logged in and stops it at logout. This version only keeps the
// started state; the queue itself comes with the printing services.
class ImpressionAutoService {
public:
    ImpressionAutoService(AuthService& auth, DatabaseService& db);

    void init();
    void arreter();
    bool demarre() const { return demarre_; }

private:
    AuthService& auth_;
    DatabaseService& db_;
    bool demarre_ = false;
};
