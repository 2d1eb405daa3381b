#pragma once

class DatabaseService;

// A long read under way on a station's data layer (the statistics of a period, read as a run
// of short statements): held by the reader while it runs, so that a screen whose write waits
// behind it on the same connection can say why. `enCours` reads from any thread and never
// waits on the database.
class LectureLongue {
public:
    explicit LectureLongue(const DatabaseService& db);
    ~LectureLongue();
    LectureLongue(const LectureLongue&) = delete;
    LectureLongue& operator=(const LectureLongue&) = delete;

    static bool enCours(const DatabaseService& db);

private:
    const DatabaseService& db_;
};
