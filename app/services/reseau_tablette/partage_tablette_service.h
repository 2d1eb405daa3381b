#pragma once

// Sharing of this PC's database with tablets. Sharing only starts on a station that works
// on a local base, which this version never opens: `init` starts nothing.
class PartageTabletteService {
public:
    static PartageTabletteService& instance();
    void init() {}
    bool actif() const { return false; }

private:
    PartageTabletteService() = default;
};
