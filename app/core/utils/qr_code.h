#pragma once

#include <QString>

#include <vector>

// The modules of a QR code (libqrencode, error correction level M, the smallest version
// that holds the text's UTF-8 bytes), without the quiet zone around it.
class MatriceQr {
public:
    // Empty when the text cannot be encoded (too long for any version).
    static MatriceQr encoder(const QString& texte);

    int taille() const { return taille_; } // modules per side
    bool vide() const { return taille_ == 0; }
    bool fonce(int x, int y) const { return modules_[size_t(y) * size_t(taille_) + size_t(x)]; }

private:
    int taille_ = 0;
    std::vector<bool> modules_;
};
